#include "saver/SaverOptions.h"

#include <charconv>
#include <set>
#include <string_view>
#include <system_error>

#include "settings/Limits.h"

const char SaverHelpText[] = R"(Usage: chromulet-saver [options]

Shows a fresh Chromulet picture, coloured light sources, every few seconds,
made at the full pixel size of where it draws. A screen saver for XScreenSaver
and a full-screen display.

Where it draws (the first that applies):
  --window-id ID       an existing X window, by its id (decimal or 0x hex)
  XSCREENSAVER_WINDOW  the same, from the environment (set by XScreenSaver)
  --root               the root window of the X display
  --window             a window of its own (the default)
  --fullscreen         make its own window full screen; any key or click
                       then ends it
  --screen SCREEN      put its own window on that screen: its number (0 is
                       the primary, then as the system lists them) or its
                       name (such as HDMI-1)

Pictures:
  --duration SECONDS   how long each picture stays, 1..86400 (default 7)
  --min-sources N      the fewest light sources of a picture, 0..50
                       (default 15)
  --max-sources N      the bound of the source count, 0..51, at least
                       --min-sources; counts are drawn from min to max - 1
                       (default 20)
  --softness N         the softness range, 0..255 (default 2)
  --settings FILE      take the three values above from a settings file in
                       the format of "Chromulet.dat"; options given as well
                       win over the file
  --seed N             seed the random generator (0..18446744073709551615);
                       the first picture is then exactly
                       chromulet-render --seed N --size WxH for the target's
                       size WxH
  --fps                show the time each picture took in a corner
  --help               show this text
  --version            show the version

Options also take the forms --name=value and -name value.

It ends on SIGTERM, SIGINT and when its window is destroyed. Exit status: 0
when it ended so, 1 on bad usage or a window or display it cannot use, with
one error line on stderr.
)";

namespace {

constexpr char WindowIdVariable[] = "XSCREENSAVER_WINDOW";

struct TParsed {
  TSaverOptions Options;
  bool Root = false;
  std::optional<uint32_t> WindowId;
};

// A decimal integer in min..max, nothing else.
int ParseBounded(const std::string &name, const std::string &text, int min, int max) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value < min || value > max)
    throw TSaverUsageError(name + ": bad value \"" + text + "\" (expected an integer " + std::to_string(min) +
                           ".." + std::to_string(max) + ")");
  return value;
}

// A window id: decimal or 0x hex, non-zero, 32 bits.
std::optional<uint32_t> ParseWindowIdText(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t id = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || id == 0)
    return std::nullopt;
  return id;
}

uint32_t ParseWindowId(const std::string &name, const std::string &text) {
  const std::optional<uint32_t> id = ParseWindowIdText(text);
  if (!id)
    throw TSaverUsageError(name + ": bad window id \"" + text + "\" (expected a decimal or 0x hex number)");
  return *id;
}

uint64_t ParseSeed(const std::string &text) {
  uint64_t seed = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (text.empty() || status != std::errc() || end != text.data() + text.size())
    throw TSaverUsageError("--seed: bad seed \"" + text + "\" (expected an integer 0..18446744073709551615)");
  return seed;
}

struct TFlag {
  const char *Name;
  void (*Set)(TParsed &parsed);
};

const TFlag Flags[] = {
    {"--help", [](TParsed &p) { p.Options.Help = true; }},
    {"--version", [](TParsed &p) { p.Options.Version = true; }},
    {"--root", [](TParsed &p) { p.Root = true; }},
    {"--window", [](TParsed &) {}},
    {"--fullscreen", [](TParsed &p) { p.Options.Fullscreen = true; }},
    {"--fps", [](TParsed &p) { p.Options.ShowFrameTime = true; }},
};

struct TValuedOption {
  const char *Name;
  void (*Store)(TParsed &parsed, const std::string &name, const std::string &value);
};

const TValuedOption ValuedOptions[] = {
    {"--window-id",
     [](TParsed &p, const std::string &n, const std::string &v) { p.WindowId = ParseWindowId(n, v); }},
    {"--duration", [](TParsed &p, const std::string &n,
                      const std::string &v) { p.Options.Duration = ParseBounded(n, v, 1, MaxDuration); }},
    {"--min-sources",
     [](TParsed &p, const std::string &n, const std::string &v) {
       p.Options.MinSources = ParseBounded(n, v, 0, MaxMinSources);
     }},
    {"--max-sources",
     [](TParsed &p, const std::string &n, const std::string &v) {
       p.Options.MaxSources = ParseBounded(n, v, 0, MaxSourceBound);
     }},
    {"--softness",
     [](TParsed &p, const std::string &n, const std::string &v) {
       p.Options.SoftnessRange = ParseBounded(n, v, 0, MaxSoftnessRange);
     }},
    {"--settings", [](TParsed &p, const std::string &, const std::string &v) { p.Options.SettingsPath = v; }},
    {"--screen", [](TParsed &p, const std::string &, const std::string &v) { p.Options.Screen = v; }},
    {"--seed", [](TParsed &p, const std::string &, const std::string &v) { p.Options.Seed = ParseSeed(v); }},
};

}  // namespace

TSaverOptions ParseSaverOptions(const std::vector<std::string> &args, const char *xscreensaverWindow) {
  TParsed parsed;
  std::set<std::string> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    // XScreenSaver's own programs take their options with one dash as well.
    if (name.size() > 1 && name[0] == '-' && name[1] != '-') name = "-" + name;
    std::optional<std::string> value;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const TFlag *flag = nullptr;
    for (const TFlag &candidate : Flags)
      if (name == candidate.Name) flag = &candidate;
    if (flag != nullptr) {
      if (value) throw TSaverUsageError(name + " takes no value");
      flag->Set(parsed);
      continue;
    }
    const TValuedOption *option = nullptr;
    for (const TValuedOption &candidate : ValuedOptions)
      if (name == candidate.Name) option = &candidate;
    if (option == nullptr) throw TSaverUsageError("unknown option \"" + args[i] + "\" (see --help)");
    if (!seen.insert(name).second) throw TSaverUsageError(name + " given more than once");
    if (!value) {
      if (i + 1 >= args.size()) throw TSaverUsageError(name + " needs a value (see --help)");
      value = args[++i];
    }
    if (value->empty()) throw TSaverUsageError(name + ": empty value");
    option->Store(parsed, name, *value);
  }

  TSaverOptions &options = parsed.Options;
  if (options.MinSources && options.MaxSources && *options.MinSources > *options.MaxSources)
    throw TSaverUsageError("--min-sources " + std::to_string(*options.MinSources) +
                           " is above --max-sources " + std::to_string(*options.MaxSources));
  if (parsed.WindowId) {
    options.Target = TSaverTarget::ForeignWindow;
    options.WindowId = *parsed.WindowId;
  } else if (xscreensaverWindow != nullptr) {
    const std::optional<uint32_t> id = ParseWindowIdText(xscreensaverWindow);
    if (!id)
      throw TSaverUsageError(std::string(WindowIdVariable) + ": bad window id \"" + xscreensaverWindow +
                             "\"");
    options.Target = TSaverTarget::ForeignWindow;
    options.WindowId = *id;
  } else if (parsed.Root) {
    options.Target = TSaverTarget::RootWindow;
  }
  return options;
}

TSettings ResolveSaverSettings(const TSaverOptions &options) {
  TSettings settings;
  const std::string &path = options.SettingsPath;
  if (!path.empty()) {
    try {
      switch (ReadSettings(path, settings)) {
        case SettingsAbsent:
          throw TSaverUsageError(path + ": settings file not found");
        case SettingsUnopenable:
          throw TSaverUsageError(path + ": cannot open the settings file");
        case SettingsRead:
          break;
      }
    } catch (const TSettingsInputError &) {
      throw TSaverUsageError(path + ": invalid numeric input in the settings file (error 106)");
    } catch (const std::system_error &e) {
      throw TSaverUsageError(path + ": cannot read the settings file: " + e.code().message());
    }
  }
  if (options.MinSources) settings.MinSources = static_cast<uint8_t>(*options.MinSources);
  if (options.MaxSources) settings.MaxSources = static_cast<uint8_t>(*options.MaxSources);
  if (options.SoftnessRange) settings.SoftnessRange = static_cast<uint8_t>(*options.SoftnessRange);
  // A file's own pair is taken as the program takes it; a pair the command
  // line made keeps the dialog's order.
  if ((options.MinSources || options.MaxSources) && settings.MinSources > settings.MaxSources)
    throw TSaverUsageError("the fewest sources (" + std::to_string(settings.MinSources) +
                           ") are above the bound of the source count (" +
                           std::to_string(settings.MaxSources) + ")");
  return settings;
}
