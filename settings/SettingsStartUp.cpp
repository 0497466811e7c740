#include "settings/SettingsStartUp.h"

#include <system_error>

#include "files/Files.h"

namespace {

bool Rewrite(const std::string &path, const TSettings &s) {
  return WriteSettings(path, s).Outcome == SettingsWritten;
}

TSettingsStartUp KeepInvalidFile(const std::string &path, const TSettings &s) {
  try {
    CopyFile(path, path + SettingsBackupSuffix);
  } catch (const TFileError &) {
    return {TSettingsSource::InvalidKept, CanOpenForWriting(path)};
  }
  return {TSettingsSource::InvalidBackedUp, Rewrite(path, s)};
}

}  // namespace

TSettingsStartUp ReadAndRewriteSettings(const std::string &path, TSettings &s) {
  TSettingsSource source = TSettingsSource::NoFile;
  try {
    switch (ReadSettings(path, s)) {
      case SettingsAbsent:
        source = TSettingsSource::NoFile;
        break;
      case SettingsUnopenable:
        return {TSettingsSource::Unopenable, false};
      case SettingsRead:
        source = TSettingsSource::File;
        break;
    }
  } catch (const TSettingsInputError &) {
    // The values read are in effect; the user's file is not given up for them.
    return KeepInvalidFile(path, s);
  } catch (const std::system_error &) {
    // A file that fails while being read leaves the record untouched, and
    // the file too.
    return {TSettingsSource::Unopenable, false};
  }
  return {source, Rewrite(path, s)};
}
