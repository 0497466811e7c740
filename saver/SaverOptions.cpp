/*
 * Turns the saver's arguments and the XScreenSaver variable into one TSaverOptions.
 * ParseSaverOptions ties each option name to a variable in a table, lets the shared command line
 * parser fill them, and picks the drawing target only afterwards, so the target does not depend on
 * the order of the options. Window ids from the option and from the environment go through the
 * same text parser, but each source reports its own error. ResolveSaverSettings is a separate,
 * later step, which lets the caller answer --help and --version first.
 */
#include "saver/SaverOptions.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "cli/CommandLine.h"

const std::string SaverHelpText = std::string(R"(Usage: chromulet-saver [options]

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
  --fade SECONDS       how long each new picture takes to fade in over the
                       one before, 0..60, fractions allowed (default 0: it
                       replaces it at once); the duration counts from the
                       end of the fade
)") + PictureValuesHelp + R"(  --seed N             seed the random generator (0..18446744073709551615);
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

// A window id: decimal or 0x hex, non-zero, 32 bits.
std::optional<uint32_t> ParseWindowIdText(std::string_view text) {
  int base = 10;
  // std::from_chars takes no 0x prefix even in base 16, so it is cut off here: "0x1A" becomes "1A"
  // and gives 26. A bare "0x" is too short for this branch, is read as decimal, stops at the x and
  // is refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t id = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), id, base);
  // The end check refuses trailing text such as "12ab", and the status catches values beyond 32
  // bits, such as 4294967296.
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || id == 0)
    return std::nullopt;
  return id;
}

uint32_t ParseWindowId(const std::string &name, const std::string &text) {
  const std::optional<uint32_t> id = ParseWindowIdText(text);
  if (!id) throw TUsageError(name + ": bad window id \"" + text + "\" (expected a decimal or 0x hex number)");
  return *id;
}

}  // namespace

TSaverOptions ParseSaverOptions(const std::vector<std::string> &args, const char *xscreensaverWindow) {
  TSaverOptions options;
  // Held outside options because a target is chosen only once every source is known. The --window
  // entry changes nothing, so --root --window still draws on the root window.
  bool root = false;
  std::optional<uint32_t> windowId;
  std::vector<TOption> table = {
      FlagOption("--help", options.Help),
      FlagOption("--version", options.Version),
      FlagOption("--root", root),
      FlagOption("--window", [] {}),  // the default
      FlagOption("--fullscreen", options.Fullscreen),
      FlagOption("--fps", options.ShowFrameTime),
      ValueOption("--window-id", windowId, ParseWindowId),
      ValueOption("--screen", options.Screen),
  };
  AddPictureTimeOptions(table, options.Duration, options.Fade);
  AddPictureOptions(table, options);
  ParseCommandLine(args, table, TSingleDash::Accepted);
  CheckPictureOptions(options);
  // With --window-id given, the environment's value is not even parsed, so a malformed one does no
  // harm.
  if (windowId) {
    options.Target = TSaverTarget::ForeignWindow;
    options.WindowId = *windowId;
  } else if (xscreensaverWindow != nullptr) {
    // A variable that is set but empty counts as a bad id and throws; it does not fall through to
    // --root or the own window.
    const std::optional<uint32_t> id = ParseWindowIdText(xscreensaverWindow);
    if (!id)
      throw TUsageError(std::string(WindowIdVariable) + ": bad window id \"" + xscreensaverWindow + "\"");
    options.Target = TSaverTarget::ForeignWindow;
    options.WindowId = *id;
  } else if (root) {
    options.Target = TSaverTarget::RootWindow;
  }
  return options;
}

TSettings ResolveSaverSettings(const TSaverOptions &options) { return ResolvePictureSettings(options); }
