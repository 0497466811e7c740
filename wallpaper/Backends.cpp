// The list of display back ends and the choice among them.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>

#include "wallpaper/Backend.h"

namespace {

constexpr char LayerShellName[] = "layer-shell";
constexpr char RootWindowName[] = "x11";

// The list lives inside a function because entries arrive from static objects in other files,
// whose construction order is not fixed; a plain global vector might not exist yet when the first
// one is added.
std::vector<TBackendDriver> &Drivers() {
  static std::vector<TBackendDriver> drivers;
  return drivers;
}

std::unique_ptr<TBackend> Open(const std::string &name, TPictureMaker &pictures,
                               const TBackendSettings &settings) {
  // The name is compared by content and with case, so "KDE" does not find "kde".
  for (const TBackendDriver &driver : Drivers())
    if (driver.Name == name) return driver.Open(pictures, settings);
  throw TBackendError("this chromulet-wallpaper was built without its " + name + " back end");
}

// Desktops whose own desktop program covers the background with its own
// picture, as XDG_CURRENT_DESKTOP names them (compared without case), and
// the back end that hands it pictures (empty: none yet).
const struct {
  const char *Session, *Backend;
} DesktopsWithOwnBackground[] = {{"GNOME", "gnome"},
                                 {"Cinnamon", "cinnamon"},
                                 {"X-Cinnamon", "cinnamon"},
                                 {"MATE", "mate"},
                                 {"KDE", "kde"},
                                 {"XFCE", "xfce"},
                                 {"Unity", ""},
                                 {"Budgie", ""},
                                 {"Pantheon", ""},
                                 {"LXQt", ""},
                                 {"Deepin", ""}};

std::string Upper(std::string text) {
  // The unsigned char parameter matters: toupper is undefined for the negative values a plain char
  // may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool IsSet(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

const std::vector<std::string> DesktopNames = {"gnome", "kde",          "xfce",        "cinnamon",
                                               "mate",  LayerShellName, RootWindowName};

bool FadeFits(int32_t width, int32_t height, int frames) {
  if (width <= 0 || height <= 0 || frames <= 0) return false;
  // Widened before multiplying, so even the largest sizes fit 64 bits. Dividing the limit by the
  // frames, instead of multiplying, cannot overflow either: 3840 x 2160 takes 33177600 bytes,
  // which fits 8 frames (33554432 each) but not 9 (29826161).
  const uint64_t frameBytes = uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  return frameBytes <= MaxFadeBytesPerOutput / static_cast<uint64_t>(frames);
}

void TellUser(const std::string &line) { std::cerr << "chromulet-wallpaper: " << line << std::endl; }

// The driver is copied but its Name stays a pointer, so that text must last as long as the list.
TBackendEntry::TBackendEntry(const TBackendDriver &driver) { Drivers().push_back(driver); }

const std::vector<TBackendDriver> &BackendDrivers() { return Drivers(); }

TSessionDesktop SessionDesktop(const std::string &currentDesktop) {
  size_t start = 0;
  while (start <= currentDesktop.size()) {
    // Without a further colon, find gives npos and min turns it into the text's end; start then
    // passes the size and the loop stops. "ubuntu:GNOME" yields "ubuntu" (0 to 6), then "GNOME" (7
    // to 12).
    const size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
    const std::string name = currentDesktop.substr(start, end - start);
    // A refused desktop ends the search too: "Budgie:GNOME" returns Refused "Budgie" and never
    // reaches GNOME.
    for (const auto &desktop : DesktopsWithOwnBackground)
      if (!name.empty() && Upper(name) == Upper(desktop.Session))
        return desktop.Backend[0] != '\0' ? TSessionDesktop{desktop.Backend, {}} : TSessionDesktop{{}, name};
    start = end + 1;
  }
  return {};
}

std::unique_ptr<TBackend> OpenBackend(const std::string &requested, TPictureMaker &pictures,
                                      const TBackendSettings &settings) {
  if (!requested.empty()) return Open(requested, pictures, settings);
  const char *currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
  const TSessionDesktop desktop = SessionDesktop(currentDesktop ? currentDesktop : "");
  if (!desktop.Backend.empty()) return Open(desktop.Backend, pictures, settings);
  // Checked before the display variables, which such a desktop's session sets as well. Refused is
  // filled only from a non-empty variable, so currentDesktop is not null here.
  if (!desktop.Refused.empty())
    throw TBackendError("the desktop " + desktop.Refused +
                        " draws its own background over anything drawn beneath it (XDG_CURRENT_DESKTOP=" +
                        currentDesktop + ")");
  // Wayland goes first because its sessions often set DISPLAY too, for X programs.
  if (IsSet("WAYLAND_DISPLAY")) return Open(LayerShellName, pictures, settings);
  if (IsSet("DISPLAY")) return Open(RootWindowName, pictures, settings);
  throw TBackendError("no display: neither WAYLAND_DISPLAY nor DISPLAY is set");
}
