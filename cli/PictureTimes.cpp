// The options of the programs that show one picture after another. See
// PictureTimes.h.

#include "cli/PictureTimes.h"

#include "cli/OptionValues.h"

int ParseDuration(const std::string &name, const std::string &text) {
  return static_cast<int>(ParseInteger(name, text, 1, MaxDuration));
}

double ParseFade(const std::string &name, const std::string &text) {
  return ParseSeconds(name, text, MaxFade);
}

void AddPictureTimeOptions(std::vector<TOption> &options, int &duration, double &fade) {
  options.push_back(ValueOption("--duration", duration, ParseDuration));
  options.push_back(ValueOption("--fade", fade, ParseFade));
}
