// The list of display back ends and the choice among them.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "wallpaper/Backend.h"

namespace {

// Keeps the registered back ends and picks the one to run. Each TBackendEntry adds its driver to
// the list inside Drivers(), which is made on first use, so static entries in other source files
// can register in whatever order they are constructed. BackendDrivers() hands out a copy sorted by
// rank for the name list, restoring and the choice. OpenBackend() goes by the requested name, then
// by the desktop SessionDesktop() finds, then by the display variables.
std::vector<TBackendDriver> &Drivers() {
  static std::vector<TBackendDriver> drivers;
  return drivers;
}

std::unique_ptr<TBackend> Open(const std::string &name, TPictureMaker &pictures,
                               const TBackendSettings &settings) {
  for (const TBackendDriver &driver : Drivers())
    if (driver.Name == name) return driver.Open(pictures, settings);
  throw TBackendError("this chromulet-wallpaper was built without its " + name + " back end");
}

// Desktops whose own desktop program covers the background with its own
// picture, as XDG_CURRENT_DESKTOP names them (compared without case), and
// that no back end hands pictures to yet.
const char *const DesktopsRefused[] = {"Unity", "Budgie", "Pantheon", "LXQt", "Deepin"};

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, which a plain char beyond ASCII can
  // give; hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool IsSet(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool FadeFits(int32_t width, int32_t height, int frames) {
  if (width <= 0 || height <= 0 || frames <= 0) return false;
  const uint64_t frameBytes = uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Dividing the limit keeps a product with `frames` from overflowing. A 3840x2160 frame takes
  // 33177600 bytes: 8 frames allow 33554432 each and fit, 9 allow 29826161 and do not.
  return frameBytes <= MaxFadeBytesPerOutput / static_cast<uint64_t>(frames);
}

void TellUser(const std::string &line) { std::cerr << ProgramName << ": " << line << std::endl; }

TBackendEntry::TBackendEntry(const TBackendDriver &driver) { Drivers().push_back(driver); }

std::vector<TBackendDriver> BackendDrivers() {
  std::vector<TBackendDriver> drivers = Drivers();
  std::stable_sort(drivers.begin(), drivers.end(),
                   [](const TBackendDriver &a, const TBackendDriver &b) { return a.Rank < b.Rank; });
  return drivers;
}

std::vector<std::string> DesktopNames() {
  std::vector<std::string> names;
  for (const TBackendDriver &driver : BackendDrivers()) names.emplace_back(driver.Name);
  return names;
}

bool RestoreEveryDesktop(std::ostream &out) {
  bool any = false, all = true;
  for (const TBackendDriver &driver : BackendDrivers()) {
    if (driver.Restore == nullptr) continue;
    // Called before the flags are combined, so a Failed result does not keep the later back ends
    // from being restored.
    const TRestored restored = driver.Restore(out);
    any = any || restored != TRestored::NothingKept;
    all = all && restored != TRestored::Failed;
  }
  if (!any) out << ProgramName << ": no desktop settings were kept; nothing to put back\n";
  return all;
}

TSessionDesktop SessionDesktop(const std::string &currentDesktop) {
  const std::vector<TBackendDriver> drivers = BackendDrivers();
  size_t start = 0;
  while (start <= currentDesktop.size()) {
    // The last name has no colon after it: find gives npos and min turns that into the length. For
    // "ubuntu:GNOME" the pieces run from 0 to 6 and 7 to 12, then start is 13 and the loop ends.
    const size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
    const std::string name = currentDesktop.substr(start, end - start), upper = Upper(name);
    start = end + 1;
    if (name.empty()) continue;
    for (const TBackendDriver &driver : drivers)
      for (const std::string &session : driver.Sessions)
        if (upper == Upper(session)) return {driver.Name, {}};
    // Looked at after the drivers, but name by name: a refused desktop listed first wins over a
    // supported one after it.
    for (const char *refused : DesktopsRefused)
      if (upper == Upper(refused)) return {{}, name};
  }
  return {};
}

std::unique_ptr<TBackend> OpenBackend(const std::string &requested, TPictureMaker &pictures,
                                      const TBackendSettings &settings) {
  if (!requested.empty()) return Open(requested, pictures, settings);
  const char *currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
  const TSessionDesktop desktop = SessionDesktop(currentDesktop ? currentDesktop : "");
  if (!desktop.Backend.empty()) return Open(desktop.Backend, pictures, settings);
  if (!desktop.Refused.empty())
    throw TBackendError("the desktop " + desktop.Refused +
                        " draws its own background over anything drawn beneath it (XDG_CURRENT_DESKTOP=" +
                        currentDesktop + ")");
  std::string displays;
  for (const TBackendDriver &driver : BackendDrivers()) {
    if (driver.Display == nullptr) continue;
    // The first set variable by rank decides; if that back end cannot open, its error goes to the
    // caller and no other is tried.
    if (IsSet(driver.Display)) return driver.Open(pictures, settings);
    displays += (displays.empty() ? "neither " : " nor ") + std::string(driver.Display);
  }
  throw TBackendError("no display: " + displays + " is set");
}
