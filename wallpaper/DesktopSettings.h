#pragma once
// The desktops that draw their own background and take their picture from
// GSettings (GNOME, Cinnamon, MATE): the back ends that hand each picture to
// the desktop (GSettingsDesktops.cpp), and putting back what they changed.
//
// Before its first change to a desktop's settings the program keeps the
// user's own values of every key it writes, and whether the user had set
// each at all, in $XDG_STATE_HOME/chromulet/DESKTOP.kept-settings. A later
// run adds only keys not kept yet, so the record stays the user's own until
// --restore puts it back: a key the user had set gets its value again, one
// the user never set is reset to the desktop's default.

#include <ostream>

// Puts back every desktop's kept settings and removes the records; tells on
// `out` what it put back. Raises TBackendError (one line) where it cannot.
void RestoreDesktopSettings(std::ostream &out);
