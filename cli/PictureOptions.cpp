// The options of the programs that draw fresh pictures. See PictureOptions.h.

#include "cli/PictureOptions.h"

#include "cli/OptionValues.h"
#include "settings/Limits.h"
#include "settings/SettingsFile.h"

// The ranges and defaults are written out as text here, apart from the constants that
// AddPictureOptions checks against, so a changed limit has to be changed in both places.
const char PictureValuesHelp[] = R"(  --min-sources N      the fewest light sources of a picture, 0..50
                       (default 15)
  --max-sources N      the bound of the source count, 0..51, at least
                       --min-sources; counts are drawn from min to max - 1
                       (default 20)
  --softness N         the softness range, 0..255 (default 2)
  --settings FILE      take the three values above from a settings file in
                       the format of "Chromulet.dat"; options given as well
                       win over the file
)";

namespace {

// Makes a parser with its range built in, in the shape ValueOption expects. The narrowing to int
// loses nothing, since the result lies between two ints.
auto Bounded(int min, int max) {
  return [min, max](const std::string &name, const std::string &text) {
    return static_cast<int>(ParseInteger(name, text, min, max));
  };
}

}  // namespace

// The entries hold references into values, so it must stay alive and in place until parsing is
// done.
void AddPictureOptions(std::vector<TOption> &options, TPictureOptions &values) {
  options.push_back(ValueOption("--min-sources", values.MinSources, Bounded(0, MaxMinSources)));
  options.push_back(ValueOption("--max-sources", values.MaxSources, Bounded(0, MaxSourceBound)));
  options.push_back(ValueOption("--softness", values.SoftnessRange, Bounded(0, MaxSoftnessRange)));
  options.push_back(ValueOption("--settings", values.SettingsPath));
  options.push_back(ValueOption("--seed", values.Seed, ParseSeed));
}

// A count given alone passes, because its partner is not known until ResolvePictureSettings has
// merged in the file or the defaults. Equal counts pass too.
void CheckPictureOptions(const TPictureOptions &values) {
  if (values.MinSources && values.MaxSources && *values.MinSources > *values.MaxSources)
    throw TUsageError("--min-sources " + std::to_string(*values.MinSources) + " is above --max-sources " +
                      std::to_string(*values.MaxSources));
}

TSettings ResolvePictureSettings(const TPictureOptions &values) {
  TSettings settings;
  // The file replaces the whole settings object, so it has to be loaded before the command line's
  // values are laid over it. An empty path means no file was named.
  if (!values.SettingsPath.empty()) settings = LoadSettingsFile(values.SettingsPath);
  // The casts to uint8_t here and below rely on the ranges enforced during parsing; a larger value
  // would wrap silently.
  if (values.MinSources) settings.MinSources = static_cast<uint8_t>(*values.MinSources);
  if (values.MaxSources) settings.MaxSources = static_cast<uint8_t>(*values.MaxSources);
  if (values.SoftnessRange) settings.SoftnessRange = static_cast<uint8_t>(*values.SoftnessRange);
  // Compares the merged pair. With the default bound of 20, "--min-sources 30" alone gets through
  // CheckPictureOptions and is refused here.
  if ((values.MinSources || values.MaxSources) && settings.MinSources > settings.MaxSources)
    throw TUsageError("the fewest sources (" + std::to_string(settings.MinSources) +
                      ") are above the bound of the source count (" + std::to_string(settings.MaxSources) +
                      ")");
  return settings;
}
