#pragma once
// A settings file named on a command line: its values, or one error whose
// text is the line the program shows for that file.

#include <stdexcept>
#include <string>

#include "settings/Settings.h"

class TSettingsFileError : public std::runtime_error {
 public:
  enum TKind {
    NotFound,       // PATH: settings file not found
    Unopenable,     // PATH: cannot open the settings file (a folder, a pipe, no permission)
    InvalidNumber,  // PATH: invalid numeric input in the settings file (error 106)
    Unreadable      // PATH: cannot read the settings file: REASON
  };
  TSettingsFileError(TKind kind, const std::string &text) : std::runtime_error(text), Kind_(kind) {}
  TKind Kind() const { return Kind_; }

 private:
  TKind Kind_;
};

// The defaults with the file's seven values over them. Raises
// TSettingsFileError when the file cannot be used as a whole.
TSettings LoadSettingsFile(const std::string &path);
