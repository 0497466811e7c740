#pragma once
// chromulet-wallpaper's extension of GNOME Shell (wallpaper/gnome-shell/),
// as the GNOME back end meets it on the session bus: where the shell runs
// it, the shell shows each monitor's picture itself, above its own
// background, for as long as this program's connection to the bus lives,
// and keeps nothing of a picture another has replaced. GNOME's background
// settings stay the user's.
//
// Where the shell has the extension but does not run it, the program turns
// it on once, through the shell's own interface (org.gnome.Shell.Extensions,
// as gnome-extensions does), and keeps a mark of that in its state folder:
// it never turns it on again, so that a user who turns it off keeps it off,
// and --restore turns it off again.

#include <gio/gio.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/desktops/SessionBus.h"

// The extension's UUID, as gnome-extensions names it.
extern const char ShellExtensionUuid[];

// --restore: where this program turned the extension on, turns it off again
// (through the shell, or where the shell does not run, in its settings) and
// forgets that it did; says so on `out`.
TRestored TurnOffShellExtension(std::ostream &out);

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

  // Turns the extension on where the shell has it, turned off, and it was
  // never turned on by this program before; gives whether it runs then.
  bool TurnOnOnce();

 private:
  std::unique_ptr<GDBusConnection, TObjectUnref> Bus;
};
