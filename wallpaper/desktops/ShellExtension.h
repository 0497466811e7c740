#pragma once
// chromulet-wallpaper's extension of GNOME Shell (wallpaper/gnome-shell/),
// as the GNOME back end meets it on the session bus: where the shell runs
// it, the shell shows each monitor's picture itself, above its own
// background, for as long as this program's connection to the bus lives,
// and keeps nothing of a picture another has replaced. GNOME's background
// settings stay the user's.

#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/desktops/SessionBus.h"

// The extension's UUID, as gnome-extensions names it.
extern const char ShellExtensionUuid[];

class TShellExtension {
 public:
  // Whether the shell runs the extension now, in the version this program
  // speaks. The session bus is taken at the first question and held from
  // then on; without one, the extension cannot run.
  bool Running();

  // Shows each (connector, PNG file path) pair as that monitor's picture,
  // fading in over `fadeSeconds`; returns once the shell has read them all.
  // Raises TPassingFault (one line, why) where the shell did not take them;
  // none is shown then.
  void Show(const std::vector<std::pair<std::string, std::string>> &pictures, double fadeSeconds);

 private:
  std::unique_ptr<GDBusConnection, TObjectUnref> Bus;
};
