// The back end of KDE Plasma: "kde". Plasma's desktop program (plasmashell)
// draws the background of each screen from the settings of that screen's
// desktop containment. Each picture is written as a file (DesktopPictures)
// and named to the containments through Plasma's scripting interface on the
// session bus (org.kde.PlasmaShell.evaluateScript): the image wallpaper,
// the picture's file:// URI and the fill mode "scaled and cropped", which
// shows a picture made at the screen's own pixels pixel for pixel, whatever
// the screen's scale. Each screen gets
// a picture of its own, or its part of the layout's picture with --span.
//
// A screen's pixels come from the display: the Wayland outputs (matched to
// Plasma's screens by their logical rectangles), or the X display's monitors.
//
// Where Plasma refuses scripts in so many words (a KIOSK restriction, or
// widgets locked by the system), plasma-apply-wallpaperimage is asked
// instead: one picture for every screen. Any other failure (a script that
// fails, a shell that does not answer in time or restarts) passes: that
// picture is skipped. At login Plasma may come after this program: it is
// waited for, for a while. See DesktopSettings.h for what is kept and put
// back; nothing is changed before the record is written.

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/desktops/DesktopPictures.h"
#include "wallpaper/desktops/DesktopSettings.h"
#include "wallpaper/desktops/PictureFileDesktop.h"
#include "wallpaper/desktops/SessionBus.h"
#include "wallpaper/wayland/WaylandOutputs.h"
#include "wallpaper/x11/XOutputs.h"

namespace {

constexpr char BackendName[] = "kde";
constexpr char DesktopTitle[] = "KDE Plasma";
constexpr char ShellService[] = "org.kde.plasmashell";
constexpr TBusMethod EvaluateScript{ShellService, "/PlasmaShell", "org.kde.PlasmaShell", "evaluateScript"};
constexpr TBusMethod NameHasOwner{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner"};
constexpr int BusTimeoutMs = 5000;
// How long Plasma is waited for at the start, and how often it is looked for.
constexpr auto ShellWait = std::chrono::seconds(15);
constexpr auto ShellLookEvery = std::chrono::milliseconds(250);
// Plasma's own words where it refuses every script (the scripting console
// restricted by KIOSK, or the widgets locked by the system).
const char *const ScriptRefusals[] = {"Administrative policies prevent script execution",
                                      "Widgets are locked"};
// A script may wait for the shell to load a containment's wallpaper.
constexpr int ScriptTimeoutMs = 30000;
// The shortest time between two pictures: plasmashell lets go of the
// pictures it replaced only once it has had a moment without a new one.
constexpr double PlasmaGapSeconds = 2;
constexpr char ApplyTool[] = "plasma-apply-wallpaperimage";

// The containments' settings this back end writes, in the image wallpaper's
// General group, and the wallpaper's own defaults for them.
constexpr char ImagePlugin[] = "org.kde.image";
constexpr char PluginKey[] = "wallpaperPlugin";
constexpr char ImageKey[] = "Image";
constexpr char FillModeKey[] = "FillMode";
constexpr char ImageDefault[] = "";
constexpr char FillModeDefault[] = "2";  // scaled and cropped
// "Scaled and cropped": Plasma lays a picture out in logical units, so a
// picture of the screen's own pixels fills it pixel for pixel at any scale,
// where "centred" (6) would show it at the scale's size (twice as large at
// a scale of 2).
constexpr int ScaledFillMode = 2;
constexpr char PlacePrefix[] = "desktop-";

// A JavaScript string literal of UTF-8 text, as JSON writes one: letters,
// digits and a few harmless marks as they are, every other character as
// \uXXXX (UTF-16), so that nothing in the text can end the literal or the
// line. Raises TBackendError for text that is not UTF-8.
std::string ScriptString(const std::string &text) {
  glong units = 0;
  GError *error = nullptr;
  TGString utf16(reinterpret_cast<gchar *>(
      g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &units, &error)));
  if (!utf16) {
    g_clear_error(&error);
    throw TBackendError("cannot name \"" + text + "\" to Plasma: it is not UTF-8 text");
  }
  const auto *code = reinterpret_cast<const gunichar2 *>(utf16.get());
  std::string literal = "\"";
  for (glong i = 0; i < units; ++i) {
    const gunichar2 c = code[i];
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        std::string_view("-_.:/%~+,=@ ").find(static_cast<char>(c)) != std::string_view::npos) {
      literal += static_cast<char>(c);
    } else {
      char escaped[8];
      g_snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      literal += escaped;
    }
  }
  return literal + "\"";
}

// The record's text of a string.
std::string VariantText(const std::string &value) {
  const TVariant v(g_variant_ref_sink(g_variant_new_string(value.c_str())));
  return KeptText(v.get());
}

// The outcome of a script: what it printed, or why it failed.
struct TScriptRun {
  bool Ran = false;
  bool Refused = false;  // not Ran: Plasma refuses every script here
  std::string Printed;   // Ran: everything the script print()ed
  std::string Problem;   // not Ran: Plasma's own words, or the bus's
};

bool ShellOnBus() {
  std::string problem;
  TVariant reply = CallOnSessionBus(NameHasOwner, g_variant_new("(s)", ShellService), G_VARIANT_TYPE("(b)"),
                                    BusTimeoutMs, false, problem);
  if (!reply) throw TPassingFault("the session bus did not answer: " + problem);
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  return owned != FALSE;
}

TScriptRun RunScript(const std::string &script) {
  TScriptRun run;
  TVariant reply = CallOnSessionBus(EvaluateScript, g_variant_new("(s)", script.c_str()),
                                    G_VARIANT_TYPE("(s)"), ScriptTimeoutMs, false, run.Problem);
  if (!reply) {
    if (!ShellOnBus())
      throw TPassingFault("KDE Plasma's desktop (plasmashell, " + std::string(ShellService) +
                          ") is not on the session bus");
    run.Refused = std::any_of(std::begin(ScriptRefusals), std::end(ScriptRefusals),
                              [&](const char *words) { return run.Problem == words; });
    return run;
  }
  const gchar *printed = nullptr;
  g_variant_get(reply.get(), "(&s)", &printed);
  run.Ran = true;
  run.Printed = printed;
  return run;
}

// A desktop containment as Plasma's scripting tells it: which screen it is
// on, that screen's rectangle in logical units, and the user's settings.
struct TContainment {
  int Id = 0, Screen = 0;
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  std::map<std::string, std::string> Values;  // key: text; a key never set is missing
};

// A function that prints a line for a desktop containment: ID SCREEN X Y W H
// (the screen's rectangle; zeros off any screen) then KEY=VALUE
// (URI-encoded) for each setting set, KEY- for one never set.
const char DescribeFunction[] = R"(function describe(d) {
  var g = d.screen >= 0 ? screenGeometry(d.screen) : {x: 0, y: 0, width: 0, height: 0};
  var line = [d.id, d.screen, g.x, g.y, g.width, g.height, "wallpaperPlugin=" + encodeURIComponent(d.wallpaperPlugin)];
  d.currentConfigGroup = ["Wallpaper", "org.kde.image", "General"];
  var set = d.configKeys;
  ["Image", "FillMode"].forEach(function (key) {
    line.push(set.indexOf(key) < 0 ? key + "-" : key + "=" + encodeURIComponent(String(d.readConfig(key))));
  });
  print(line.join(" ") + "\n");
}
)";

// Every desktop containment on a screen.
std::string QueryScript() {
  return std::string(DescribeFunction) +
         "desktops().forEach(function (d) { if (d.screen >= 0) describe(d); });\n";
}

// The containments of these ids that are still there, on a screen or not.
std::string QueryScript(const std::vector<int> &ids) {
  std::string list;
  for (const int id : ids) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return std::string(DescribeFunction) + "[" + list +
         "].forEach(function (id) { var d = desktopById(id); if (d) describe(d); });\n";
}

std::string Unescaped(const std::string &text) {
  TGString plain(g_uri_unescape_string(text.c_str(), nullptr));
  if (!plain || !g_utf8_validate(plain.get(), -1, nullptr))
    throw TPassingFault("Plasma's answer cannot be read: " + text);
  return plain.get();
}

std::vector<TContainment> ReadContainments(const std::string &printed) {
  std::vector<TContainment> containments;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    TContainment c;
    if (!(fields >> c.Id >> c.Screen >> c.X >> c.Y >> c.Width >> c.Height))
      throw TPassingFault("Plasma's answer about its desktops cannot be read: " + line);
    std::string field;
    while (fields >> field) {
      const size_t mark = field.find_first_of("=-");
      if (mark == std::string::npos || mark == 0)
        throw TPassingFault("Plasma's answer about its desktops cannot be read: " + line);
      if (field[mark] == '=') c.Values[field.substr(0, mark)] = Unescaped(field.substr(mark + 1));
    }
    containments.push_back(c);
  }
  return containments;
}

std::string Place(int id) { return PlacePrefix + std::to_string(id); }

// The script that writes the settings of some containments: each by its id,
// skipped when it is gone. `settings` are JavaScript statements on `d`.
std::string ScriptOnContainments(const std::vector<std::pair<int, std::string>> &settings) {
  std::string script;
  for (const auto &[id, statements] : settings)
    script += "(function (d) { if (!d) { print(\"gone " + std::to_string(id) + "\\n\"); return; }\n" +
              statements + "})(desktopById(" + std::to_string(id) + "));\n";
  return script;
}

std::string ImageStatements(const std::string &uri) {
  return std::string("  d.wallpaperPlugin = ") + ScriptString(ImagePlugin) +
         ";\n  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "  d.writeConfig(\"Image\", " +
         ScriptString(uri) + ");\n  d.writeConfig(\"FillMode\", " + std::to_string(ScaledFillMode) + ");\n";
}

// Whether Plasma's shell is on the session bus, or comes there within
// ShellWait.
bool ShellComes() {
  const auto giveUp = std::chrono::steady_clock::now() + ShellWait;
  for (;;) {
    try {
      if (ShellOnBus()) return true;
    } catch (const TPassingFault &) {
      // The bus is busy at login too: look again.
    }
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(ShellLookEvery);
  }
}

class TPlasmaDesktop : public TPictureFileDesktop {
 public:
  explicit TPlasmaDesktop(TPictureMaker &pictures)
      : TPictureFileDesktop(BackendName, DesktopTitle, pictures) {
    if (!ShellComes())
      throw TBackendError("KDE Plasma is not running here: no " + std::string(ShellService) +
                          " on the session bus");
  }

  double MinimumSecondsBetweenPictures() const override { return PlasmaGapSeconds; }

 private:
  // Through scripts a picture for each screen that shows a desktop, in the
  // order of the screens' numbers, at its output's pixels. Where Plasma
  // refuses scripts, one picture for every screen from then on.
  TPictureRequest Request() override {
    if (Scripting) {
      const TScriptRun query = RunScript(QueryScript());
      if (query.Ran) return ScreensRequest(ReadContainments(query.Printed));
      if (!query.Refused) throw TPassingFault("KDE Plasma did not take the pictures (" + query.Problem + ")");
      Scripting = false;
      ScriptProblem = query.Problem;
    }
    std::vector<TOutputGeometry> outputs = Outputs();
    if (outputs.empty()) outputs.push_back(FallbackOutput());
    return {{DesktopPictureGeometry(outputs, Pictures.Spanning(), BackendName)}, 2};
  }

  TPictureRequest ScreensRequest(std::vector<TContainment> containments) {
    if (containments.empty()) throw TPassingFault("KDE Plasma shows no desktop on any screen");
    Containments = std::move(containments);
    // The screens, each once, in the order of their numbers, with their outputs.
    std::map<int, TOutputGeometry> screens;
    const std::vector<TOutputGeometry> outputs = Outputs();
    for (const TContainment &c : Containments)
      if (!screens.count(c.Screen)) screens.emplace(c.Screen, OutputOf(c, outputs));
    TPictureRequest request;
    Screens.clear();
    for (const auto &[screen, output] : screens) {
      Screens.push_back(screen);
      request.Outputs.push_back(output);
    }
    return request;
  }

  // Each containment's wallpaper, picture and fill mode; ours where it shows
  // one of our pictures. plasma-apply-wallpaperimage keeps nothing.
  std::vector<TCurrentSetting> CurrentSettings() override {
    std::vector<TCurrentSetting> settings;
    if (!Scripting) return settings;
    for (const TContainment &c : Containments) {
      const auto value = [&](const char *key) {
        const auto found = c.Values.find(key);
        return found == c.Values.end() ? std::optional<std::string>() : found->second;
      };
      const bool ours =
          value(PluginKey).value_or("") == ImagePlugin && NamesOurPicture(value(ImageKey).value_or(""));
      for (const char *key : {PluginKey, ImageKey, FillModeKey}) {
        const std::optional<std::string> now = value(key);
        settings.push_back({{Place(c.Id), key}, now ? VariantText(*now) : std::string(KeptUnset), ours});
      }
    }
    return settings;
  }

  void Hand(const std::vector<TPicture> &, const std::vector<std::string> &paths) override {
    if (!Scripting) return ApplyPicture(paths.front());
    std::map<int, std::string> uris;
    for (size_t i = 0; i < Screens.size(); ++i) uris[Screens[i]] = FileUri(paths[i]);
    std::vector<std::pair<int, std::string>> settings;
    for (const TContainment &c : Containments) settings.emplace_back(c.Id, ImageStatements(uris[c.Screen]));
    const TScriptRun hand = RunScript(ScriptOnContainments(settings));
    if (hand.Ran) return;
    // Refused between two scripts: the next pictures go the other way.
    if (hand.Refused) {
      Scripting = false;
      ScriptProblem = hand.Problem;
    }
    throw TPassingFault("KDE Plasma did not take the pictures (" + hand.Problem + ")");
  }

  // The display's outputs, read again for every picture.
  std::vector<TOutputGeometry> Outputs() {
    std::string problem;
    std::optional<std::vector<TOutputGeometry>> outputs;
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland != nullptr && wayland[0] != '\0')
      outputs = WaylandOutputs(problem);
    else
      outputs = XMonitors(problem);
    if (outputs) return *outputs;
    Tell("cannot read the display's outputs (" + problem +
         "); each picture takes its screen's size as Plasma tells it");
    return {};
  }

  // A screen's output: the one at the screen's logical rectangle, else the
  // rectangle itself at one pixel a unit.
  TOutputGeometry OutputOf(const TContainment &c, const std::vector<TOutputGeometry> &outputs) {
    for (const TOutputGeometry &o : outputs)
      if (o.X == c.X && o.Y == c.Y && o.Width == c.Width && o.Height == c.Height) return o;
    if (!outputs.empty())
      Tell("Plasma's screen " + std::to_string(c.Screen) + " (" + std::to_string(c.Width) + "x" +
           std::to_string(c.Height) + "+" + std::to_string(c.X) + "+" + std::to_string(c.Y) +
           ") is no output of the display; its picture takes that size");
    TOutputGeometry o;
    o.Name = "screen-" + std::to_string(c.Screen);
    o.X = c.X;
    o.Y = c.Y;
    o.Width = o.PixelWidth = c.Width;
    o.Height = o.PixelHeight = c.Height;
    return o;
  }

  // The one picture for every screen, through plasma-apply-wallpaperimage.
  // Where it fails on the first picture, Plasma cannot be handed any.
  void ApplyPicture(const std::string &path) {
    gchar *argv[] = {const_cast<gchar *>(ApplyTool), const_cast<gchar *>(path.c_str()), nullptr};
    gchar *said = nullptr, *errors = nullptr;
    gint status = 0;
    GError *error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &said,
                                  &errors, &status, &error);
    std::string why = ran ? "" : error->message;
    g_clear_error(&error);
    if (ran && !g_spawn_check_wait_status(status, &error)) {
      // The tool tells why on either stream; its words in one line.
      std::string words = std::string(said ? said : "") + " " + (errors ? errors : "");
      std::replace(words.begin(), words.end(), '\n', ' ');
      words.erase(0, std::min(words.find_first_not_of(' '), words.size()));
      while (!words.empty() && words.back() == ' ') words.pop_back();
      why = words.empty() ? error->message : words + ", " + error->message;
      g_clear_error(&error);
    }
    g_free(said);
    g_free(errors);
    if (!why.empty()) {
      const std::string line =
          "KDE Plasma refuses scripts (" + ScriptProblem + ") and " + ApplyTool + " failed too (" + why + ")";
      if (!Applied) throw TBackendError(line);
      throw TPassingFault(line);
    }
    Applied = true;
    Tell("KDE Plasma refuses scripts (" + ScriptProblem + "); " + ApplyTool +
         " shows one picture on every screen instead, and --restore cannot put the user's picture back");
  }

  bool Scripting = true;
  bool Applied = false;  // plasma-apply-wallpaperimage took a picture
  std::string ScriptProblem;
  // The desktops this change writes, and the screens the pictures are for.
  std::vector<TContainment> Containments;
  std::vector<int> Screens;
};

std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &) {
  return std::make_unique<TPlasmaDesktop>(pictures);
}

// A kept value as a JavaScript value; a setting the user never set gets the
// image wallpaper's default (the scripting interface cannot remove a key).
std::string KeptScriptValue(const TKeptValue &k, const std::string &path) {
  if (k.Value == KeptUnset)
    return ScriptString(k.Key == FillModeKey ? FillModeDefault
                        : k.Key == ImageKey  ? ImageDefault
                                             : ImagePlugin);
  return ScriptString(g_variant_get_string(KeptVariant(k, G_VARIANT_TYPE_STRING, path).get(), nullptr));
}

// The value a setting has in Plasma's answer after a restore, and whether
// it is the kept one: a setting the user never set may be missing or hold
// the image wallpaper's default.
bool Took(const TKeptValue &k, const TContainment &now, const std::string &path) {
  const auto found = now.Values.find(k.Key);
  if (k.Value == KeptUnset) {
    const std::string fallback = k.Key == FillModeKey ? FillModeDefault
                                 : k.Key == ImageKey  ? ImageDefault
                                                      : ImagePlugin;
    return found == now.Values.end() || found->second == fallback;
  }
  const TVariant kept = KeptVariant(k, G_VARIANT_TYPE_STRING, path);
  return found != now.Values.end() && found->second == g_variant_get_string(kept.get(), nullptr);
}

// The containment a kept value belongs to, by the id in its place. Raises
// TBackendError for a place or a key this back end never keeps.
int KeptContainment(const TKeptValue &k, const std::string &path) {
  const std::string prefix = PlacePrefix;
  char *end = nullptr;
  const long id = k.Place.compare(0, prefix.size(), prefix) == 0
                      ? std::strtol(k.Place.c_str() + prefix.size(), &end, 10)
                      : -1;
  if (id < 0 || id > INT32_MAX || end == nullptr || *end != '\0' ||
      (k.Key != PluginKey && k.Key != ImageKey && k.Key != FillModeKey))
    throw TBackendError("the kept settings in " + path + " name an unknown setting " + k.Place + " " + k.Key);
  return static_cast<int>(id);
}

// The JavaScript statements on `d` that write a containment's kept values,
// keyed by setting: the image wallpaper's first, then the wallpaper it had.
std::string RestoreStatements(const std::map<std::string, std::string> &keys) {
  std::string statements = "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n";
  for (const char *key : {ImageKey, FillModeKey})
    if (keys.count(key))
      statements += std::string("  d.writeConfig(\"") + key + "\", " + keys.at(key) + ");\n";
  if (keys.count(PluginKey)) statements += "  d.wallpaperPlugin = " + keys.at(PluginKey) + ";\n";
  return statements;
}

// Runs the script that puts the settings back, and tells of each
// containment that is gone.
void PutBack(const std::vector<std::pair<int, std::string>> &settings) {
  if (!ShellOnBus())
    throw TBackendError("KDE Plasma is not running here (no " + std::string(ShellService) +
                        " on the session bus)");
  const TScriptRun run = RunScript(ScriptOnContainments(settings));
  if (!run.Ran) throw TBackendError("KDE Plasma refuses to put them back: " + run.Problem);
  std::istringstream lines(run.Printed);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("gone ", 0) == 0)
      TellUser("Plasma's desktop " + line.substr(5) + " is gone; its kept settings are dropped");
}

// The kept values that Plasma does not show after the restore, as "PLACE
// KEY", read back from the containments of `ids` that are still there.
std::vector<std::string> MissedSettings(const std::vector<TKeptValue> &kept, const std::vector<int> &ids,
                                        const std::string &path) {
  const TScriptRun check = RunScript(QueryScript(ids));
  if (!check.Ran) throw TBackendError("KDE Plasma did not tell its settings afterwards: " + check.Problem);
  const std::vector<TContainment> now = ReadContainments(check.Printed);
  std::vector<std::string> missed;
  for (const TKeptValue &k : kept) {
    const int id =
        static_cast<int>(std::strtol(k.Place.c_str() + std::string(PlacePrefix).size(), nullptr, 10));
    const auto containment =
        std::find_if(now.begin(), now.end(), [&](const TContainment &c) { return c.Id == id; });
    if (containment != now.end() && !Took(k, *containment, path)) missed.push_back(k.Place + " " + k.Key);
  }
  return missed;
}

// Puts back each containment's kept settings: the image wallpaper's first,
// then the wallpaper it had; then reads them back. A containment that is
// gone is told and its settings dropped.
std::vector<std::string> Restore(const std::vector<TKeptValue> &kept, const std::string &path) {
  std::map<int, std::map<std::string, std::string>> values;
  for (const TKeptValue &k : kept) {
    const int id = KeptContainment(k, path);
    values[id][k.Key] = KeptScriptValue(k, path);
  }
  std::vector<std::pair<int, std::string>> settings;
  std::vector<int> ids;
  for (const auto &[id, keys] : values) {
    settings.emplace_back(id, RestoreStatements(keys));
    ids.push_back(id);
  }
  try {
    PutBack(settings);
    return MissedSettings(kept, ids, path);
  } catch (const TPassingFault &e) {
    throw TBackendError(e.what());
  }
}

const TBackendEntry Entry(
    {.Name = BackendName, .Rank = 20, .Sessions = {"KDE"}, .Open = Open, .Restore = [](std::ostream &out) {
       return RestoreKept(BackendName, DesktopTitle, Restore, out);
     }});

}  // namespace
