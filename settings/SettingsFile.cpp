/*
 * Reads a settings file into a fresh record and turns the reader's results and exceptions into one
 * error type with a ready message.
 */
#include "settings/SettingsFile.h"

#include <system_error>

TSettings LoadSettingsFile(const std::string &path) {
  TSettings settings;
  try {
    // Errors thrown inside this switch pass both handlers below, as TSettingsFileError derives
    // from neither caught type.
    switch (ReadSettings(path, settings)) {
      case SettingsAbsent:
        throw TSettingsFileError(TSettingsFileError::NotFound, path + ": settings file not found");
      case SettingsUnopenable:
        throw TSettingsFileError(TSettingsFileError::Unopenable, path + ": cannot open the settings file");
      case SettingsRead:
        break;
    }
  } catch (const TSettingsInputError &) {
    // The values already stored are dropped with the local record.
    throw TSettingsFileError(TSettingsFileError::InvalidNumber,
                             path + ": invalid numeric input in the settings file (error " +
                                 std::to_string(TSettingsInputError::Code) + ")");
  } catch (const std::system_error &e) {
    throw TSettingsFileError(TSettingsFileError::Unreadable,
                             path + ": cannot read the settings file: " + e.code().message());
  }
  return settings;
}
