/*
 * Converts option text to numbers and sizes, accepting a value only when the whole text is
 * consumed and lies in range. Integers, seeds and the sides of a size go through one strict
 * helper, ParseWhole; seconds repeat its checks for floating point. The public parsers turn a
 * failed check into a TUsageError quoting the text.
 */
#include "cli/OptionValues.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a number of type T: digits only, or a minus sign and
// digits where `signedText` allows it. (std::from_chars takes a minus sign
// before a signed type's digits whatever the range.)
template <class T>
bool ParseWhole(std::string_view text, bool signedText, T &value) {
  const std::string_view digits = signedText && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  // Needed because from_chars would accept "-5" for a signed type even where no sign is allowed.
  // It also refuses "-" alone and "--5".
  if (digits.empty() || !IsDigit(digits.front())) return false;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for T fails through status; trailing characters, as in "12x", leave end
  // short of the text's end.
  return status == std::errc() && end == text.data() + text.size();
}

bool ParseSide(std::string_view text, int32_t &side) {
  return ParseWhole(text, false, side) && side >= 1 && side <= MaxSide;
}

}  // namespace

bool SizeWithinLimits(int64_t width, int64_t height) {
  // The sides are tested before the product, which then cannot exceed 2^28. 8192 by 8192 is
  // exactly the area limit and passes; 16384 by 16384 passes both side tests but fails on area.
  return width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide &&
         width * height <= MaxPictureArea;
}

uint64_t ParseSeed(const std::string &name, const std::string &text) {
  uint64_t seed = 0;
  if (!ParseWhole(text, false, seed))
    throw TUsageError(name + ": bad seed \"" + text + "\" (expected an integer 0..18446744073709551615)");
  return seed;
}

int64_t ParseInteger(const std::string &name, const std::string &text, int64_t min, int64_t max,
                     const std::string &noun) {
  int64_t value = 0;
  // A minus sign is let through only when min is negative, so "-0" is refused for a range starting
  // at 0.
  if (!ParseWhole(text, min < 0, value) || value < min || value > max)
    throw TUsageError(name + ": bad " + noun + " \"" + text + "\" (expected an integer " +
                      std::to_string(min) + ".." + std::to_string(max) + ")");
  return value;
}

double ParseSeconds(const std::string &name, const std::string &text, int max) {
  double seconds = 0;
  const char *end = text.data() + text.size();
  // from_chars also reads "inf", "nan" and "-1"; requiring a leading digit shuts these out, and
  // ".5" with them.
  const bool digitsFirst = !text.empty() && IsDigit(text.front());
  const auto [stop, status] = std::from_chars(text.data(), end, seconds);
  const bool taken =
      digitsFirst && status == std::errc() && stop == end && std::isfinite(seconds) && seconds <= max;
  if (!taken)
    throw TUsageError(name + ": bad value \"" + text + "\" (expected a number of seconds 0.." +
                      std::to_string(max) + ")");
  return seconds;
}

TSize ParseSize(const std::string &name, const std::string &text) {
  const size_t cross = text.find_first_of("xX");
  TSize size;
  // The split is at the first cross, so "1x2x3" leaves "2x3" as the height and fails, as does the
  // empty height of "1920x".
  if (cross == std::string::npos || !ParseSide(std::string_view(text).substr(0, cross), size.Width) ||
      !ParseSide(std::string_view(text).substr(cross + 1), size.Height))
    throw TUsageError(name + ": bad size \"" + text + "\" (expected WxH, each side 1.." +
                      std::to_string(MaxSide) + ")");
  return size;
}
