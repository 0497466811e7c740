#pragma once
// The values the command-line programs read alike: a seed, an integer within
// a range, a number of seconds, a picture size. Each parser takes the option's name and the value
// as given, and refuses a value with a TUsageError that names the option.

#include <cstdint>
#include <string>

#include "cli/UsageError.h"

// A picture's size: each side 1..MaxSide, at most MaxPictureArea pixels.
constexpr int32_t MaxSide = 16384;
constexpr int64_t MaxPictureArea = int64_t{1} << 26;  // 64 megapixels

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// Whether a size is within the limits above.
bool SizeWithinLimits(int64_t width, int64_t height);

// A seed, 0..18446744073709551615 in decimal digits only:
//   NAME: bad seed "X" (expected an integer 0..18446744073709551615)
uint64_t ParseSeed(const std::string &name, const std::string &text);

// A decimal integer in min..max: digits, with a minus sign only where the
// range reaches below zero. `noun` is what the refusal calls the value:
//   NAME: bad NOUN "X" (expected an integer MIN..MAX)
int64_t ParseInteger(const std::string &name, const std::string &text, int64_t min, int64_t max,
                     const std::string &noun = "value");

// A number of seconds in 0..max, fractions allowed, digits first ("1", "0.25",
// "2.5e1"):
//   NAME: bad value "X" (expected a number of seconds 0..MAX)
double ParseSeconds(const std::string &name, const std::string &text, int max);

// WxH (or WXH), each side 1..MaxSide in digits only; the area is the
// caller's to check where it matters:
//   NAME: bad size "X" (expected WxH, each side 1..16384)
TSize ParseSize(const std::string &name, const std::string &text);
