#pragma once
// What chromulet-wallpaper changes in a desktop's own settings, and putting
// it back. Before each change to a desktop's background settings the
// program keeps the user's own values of every setting it writes, and
// whether the user had set each at all, in
// $XDG_STATE_HOME/chromulet/DESKTOP.kept-settings. A value that is this
// program's own (one naming a picture of ours, and the settings that go with
// it) is never kept as the user's: the record keeps what the desktop showed
// before, and where it has nothing, the setting as never set. A value that
// is not ours is the user's, also one set by hand while the program runs or
// put back by --restore, and takes its place in the record. --restore puts
// the record back (a setting the user had set gets its value again, one the
// user never set is reset to the desktop's default), reads every value back,
// and removes the record only once all of them took.
//
// The record has a line per setting: PLACE KEY VALUE, where PLACE and KEY
// are the desktop's own names, without spaces or control characters (a
// GSettings schema and key, an xfconf channel and property, a Plasma desktop
// and its setting) and VALUE is the value as GVariant text, or "unset" for a
// setting the user never set. Each desktop's back end puts its record back
// through RestoreKept, its Restore in the list of back ends.

#include <glib.h>

#include <ostream>
#include <string>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/desktops/SessionBus.h"

struct TKeptValue {
  std::string Place, Key;
  std::string Value;  // GVariant text, or KeptUnset
};

// The value of a setting the user never set.
extern const char KeptUnset[];

// A setting by its place and key.
struct TSettingName {
  std::string Place, Key;
};

// A setting as the desktop has it now.
struct TCurrentSetting {
  TSettingName Name;
  std::string Value;  // GVariant text, or KeptUnset
  bool Ours = false;  // it names one of this program's pictures, or goes with one that does
};

// Keeps the user's values in DESKTOP's record, as the top of this file
// says; writes the record only where it changes. Raises TPassingFault (one
// line) where the record cannot be read or written, or a setting cannot be
// kept (a name with a space, a value of more than one line), and
// TBackendError where the record is damaged: the desktop must not be changed
// then.
void KeepUserValues(const std::string &desktop, const std::string &title,
                    const std::vector<TCurrentSetting> &settings);

// A value as the record keeps it: its GVariant text, or KeptUnset for none.
std::string KeptText(GVariant *value);

// A kept value (not KeptUnset) as a GVariant of `type` (nullptr: the type its
// text says). Raises TBackendError (one line) where it cannot be read.
TVariant KeptVariant(const TKeptValue &kept, const GVariantType *type, const std::string &recordPath);

// A desktop's way to put back what its record keeps: puts back every value,
// reads each back, and gives the settings ("PLACE KEY") that did not take.
// Raises TBackendError (one line) where it cannot put them back at all.
using TPutBack = std::vector<std::string> (*)(const std::vector<TKeptValue> &kept,
                                              const std::string &recordPath);

// Puts back DESKTOP's record, where it has one, through `putBack`, and
// removes the record once all its values took; tells on `out` what it put
// back, and on stderr what it could not (the record stays then). A back
// end's Restore (TBackendDriver).
TRestored RestoreKept(const std::string &desktop, const std::string &title, TPutBack putBack,
                      std::ostream &out);
