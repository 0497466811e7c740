#pragma once
// The program's tunable values, their defaults, and the settings file
// "Chromulet.dat" that keeps seven of them.

#include <cstdint>
#include <stdexcept>
#include <string>

struct TSettings {
  int32_t FrameInterval = 7;  // seconds in the file, milliseconds in memory after start-up
  int32_t PauseInterval = 1;  // hours in the file, milliseconds in memory after start-up
  uint8_t MinSources = 15;
  uint8_t MaxSources = 20;  // bound: counts are drawn from MinSources to MaxSources - 1
  uint8_t SoftnessRange = 2;
  uint8_t PlayStartSound = 1;  // wanted when exactly 1
  uint8_t PlayFrameSound = 1;  // wanted when exactly 1
  uint8_t SoundAvailable = 1;  // not stored: cleared when the start sound fails
  uint8_t Paused = 0;          // not stored: state of the pause toggle
};

enum TReadSettingsResult { SettingsAbsent, SettingsUnopenable, SettingsRead };

// Raised by ReadSettings after all seven values were read and stored when one
// of them was not a valid integer (input error 106).
class TSettingsInputError : public std::runtime_error {
 public:
  static constexpr int Code = 106;
  TSettingsInputError() : std::runtime_error("Invalid numeric input") {}
};

// Only a regular file is read (a folder, pipe or device is SettingsUnopenable).
// A failure while reading raises std::system_error and leaves s as it was.
TReadSettingsResult ReadSettings(const std::string &path, TSettings &s);

// The stored part of the file, as text, exactly as WriteSettings writes it.
std::string FormatSettings(const TSettings &s);

enum TWriteSettingsOutcome { SettingsWritten, SettingsUnwritable };

struct TWriteSettingsResult {
  TWriteSettingsOutcome Outcome = SettingsWritten;
  bool CreateFailed = false;  // the file could not be created at all
  int ErrorCode = 0;          // errno of the failure, 0 when written
};

// The new file is written beside the old one and renamed over it, so a failure
// never leaves a truncated file; a symbolic link is kept and its target written.
// CreateFailed: the file could not be created or opened for writing at all.
TWriteSettingsResult WriteSettings(const std::string &path, const TSettings &s);
