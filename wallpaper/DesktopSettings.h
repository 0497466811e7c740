#pragma once
// What chromulet-wallpaper changes in a desktop's own settings, and putting
// it back. Before its first change to a desktop's background settings the
// program keeps the user's own values of every setting it writes, and whether
// the user had set each at all, in $XDG_STATE_HOME/chromulet/DESKTOP.kept-settings.
// A later run adds only settings not kept yet, so the record stays the
// user's own until --restore puts it back: a setting the user had set gets
// its value again, one the user never set is reset to the desktop's default.
//
// The record has a line per setting: PLACE KEY VALUE, where PLACE and KEY
// are the desktop's own names without spaces (a GSettings schema and key, an
// xfconf channel and property, a Plasma desktop and its setting) and VALUE
// is the value as GVariant text, or "unset" for a setting the user never set.
// Each desktop's back end enters a restorer for its records with a
// TRestorerEntry.

#include <glib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "wallpaper/SessionBus.h"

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

// Adds to DESKTOP's record the user's values of the settings not in it yet,
// each read with `current` (its GVariant text, or KeptUnset) only when it is
// not kept yet. Raises TBackendError (one line) where the record cannot be
// read or written.
void KeepUserValues(const std::string &desktop, const std::string &title,
                    const std::vector<TSettingName> &settings,
                    const std::function<std::string(const TSettingName &)> &current);

// A value as the record keeps it: its GVariant text, or KeptUnset for none.
std::string KeptText(GVariant *value);

// A kept value (not KeptUnset) as a GVariant of `type` (nullptr: the type its
// text says). Raises TBackendError (one line) where it cannot be read.
TVariant KeptVariant(const TKeptValue &kept, const GVariantType *type, const std::string &recordPath);

// A desktop's way to put back what its record keeps: raises TBackendError
// (one line) where it cannot.
struct TRestorer {
  const char *Desktop;  // the record's name, as the back end's
  const char *Title;    // as people call the desktop
  void (*Restore)(const std::vector<TKeptValue> &kept, const std::string &recordPath);
};

struct TRestorerEntry {
  explicit TRestorerEntry(const TRestorer &restorer);
};

// Puts back every desktop's kept settings and removes the records; tells on
// `out` what it put back. Raises TBackendError (one line) where it cannot.
void RestoreDesktopSettings(std::ostream &out);
