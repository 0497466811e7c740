#pragma once
// The options of every program that draws fresh pictures on its own
// (chromulet-saver, chromulet-wallpaper): the values the light-source sets are
// drawn with, from a settings file, from the command line, or both, and the
// seed of the first picture.
//
//   --settings FILE   the settings file's MinSources, MaxSources, SoftnessRange
//   --min-sources N   0..50, over the file's
//   --max-sources N   0..51, over the file's
//   --softness N      0..255, over the file's
//   --seed N          0..18446744073709551615

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "settings/Settings.h"

struct TPictureOptions {
  std::string SettingsPath;
  std::optional<int> MinSources;
  std::optional<int> MaxSources;
  std::optional<int> SoftnessRange;
  std::optional<uint64_t> Seed;
};

// The help text's lines of the four options that take the pictures' values
// (--min-sources, --max-sources, --softness, --settings), as a program's help
// lists its options.
extern const char PictureValuesHelp[];

// Appends the five options to a program's list, each storing into `values`.
void AddPictureOptions(std::vector<TOption> &options, TPictureOptions &values);

// After parsing: the two counts, when both are given, in order. Raises
// TUsageError ("--min-sources A is above --max-sources B").
void CheckPictureOptions(const TPictureOptions &values);

// The values the pictures are drawn with: the settings file's (or the
// defaults), with the command line's over them. Reads the settings file when
// one is named, raising TSettingsFileError when it cannot; a pair of source
// counts the command line made out of order is a TUsageError (a file's own
// pair is taken as the window program takes it).
TSettings ResolvePictureSettings(const TPictureOptions &values);
