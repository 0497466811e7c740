#pragma once
// What start-up does with the settings file: reads it, keeps a copy of a file
// with an invalid value, writes the values straight back, and tells whether
// the options can be stored later. The window shows the outcome.

#include <string>

#include "settings/Settings.h"

enum class TSettingsSource {
  NoFile,           // no settings file yet: the defaults apply
  File,             // the file's values apply
  Unopenable,       // the file is there but cannot be read: the defaults apply, the file is left alone
  InvalidBackedUp,  // a value was no number: the values read apply, the old file is kept beside it
  InvalidKept,      // the same, but no copy could be made: the file is left as it is
};

struct TSettingsStartUp {
  TSettingsSource Source = TSettingsSource::NoFile;
  bool OptionsStorable = true;  // the file can be rewritten, so confirmed options can be stored
};

// The suffix of the copy kept of a file with an invalid value.
inline constexpr char SettingsBackupSuffix[] = ".bak";

// Reads the settings file at path into s (intervals in file units) and writes
// the values straight back, so that a new or damaged file is set right and
// an unwritable one is found now. A file with a value that is no number is
// rewritten only once a copy of it is kept at path + SettingsBackupSuffix;
// otherwise it is left alone, and whether it could be rewritten is found
// without touching it. A file that is there but cannot be read (no read
// permission, a read error, not a regular file) may hold the user's values,
// which cannot be copied either: it is never written, and the options are not
// storable for the run, since storing them would replace it.
TSettingsStartUp ReadAndRewriteSettings(const std::string &path, TSettings &s);
