// The shared value parsers: what each takes, what it refuses and the line it
// refuses with.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/OptionValues.h"

namespace {

// The error line of a refused value, or "" when the value was taken.
std::string Refusal(const std::function<void()> &parse) {
  // A value that is wrongly accepted comes back as "", which matches none of the expected lines,
  // so the comparison in the caller fails. Only TUsageError is caught; another exception goes on
  // to GoogleTest and fails the test.
  try {
    parse();
  } catch (const TUsageError &e) {
    return e.what();
  }
  return "";
}

TEST(OptionValues, SeedIsTheWholeUnsignedRangeInDigits) {
  EXPECT_EQ(ParseSeed("--seed", "0"), 0u);
  EXPECT_EQ(ParseSeed("--seed", "007"), 7u);
  EXPECT_EQ(ParseSeed("--seed", "18446744073709551615"), UINT64_MAX);
  // The first text is one above UINT64_MAX. "-1" matters because strtoull would accept it and wrap
  // it round to the maximum.
  for (const char *text : {"18446744073709551616", "-1", "-0", "+1", " 1", "1 ", "0x10", "1e3", "1.0", ""}) {
    EXPECT_EQ(Refusal([&] { ParseSeed("--seed", text); }),
              std::string("--seed: bad seed \"") + text + "\" (expected an integer 0..18446744073709551615)");
  }
}

// A text and the range it is parsed against. Value is compared only when Taken is true; the
// refused rows carry 0 as filler.
struct TIntegerCase {
  const char *Text;
  int64_t Min, Max;
  bool Taken;
  int64_t Value;  // when taken
};

// Bounds are inclusive, and each side is tried at the bound and one past it, as 5 and 6 in 1..5.
// Leading zeros do not mean octal. The 64-bit rows check that a value too large for the type is
// refused rather than wrapped or clamped.
const TIntegerCase IntegerCases[] = {
    {"1", 1, 5, true, 1},
    {"5", 1, 5, true, 5},
    {"05", 1, 5, true, 5},
    {"0", 1, 5, false, 0},
    {"6", 1, 5, false, 0},
    {"-3", -5, 5, true, -3},
    {"-0", -1, 1, true, 0},
    {"-5", -5, 5, true, -5},
    {"-6", -5, 5, false, 0},
    // A sign only where the range reaches below zero, and never a plus.
    {"-0", 0, 5, false, 0},
    {"-1", 0, 5, false, 0},
    {"+3", 1, 5, false, 0},
    {"+3", -5, 5, false, 0},
    {"-", -5, 5, false, 0},
    {"--3", -5, 5, false, 0},
    {"", 0, 5, false, 0},
    {" 3", 0, 5, false, 0},
    {"3 ", 0, 5, false, 0},
    {"3x", 0, 5, false, 0},
    {"0x3", 0, 5, false, 0},
    {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
    {"9223372036854775808", 0, INT64_MAX, false, 0},
    {"-9223372036854775808", INT64_MIN, 0, true, INT64_MIN},
};

TEST(OptionValues, IntegerWithinItsRange) {
  for (const TIntegerCase &c : IntegerCases) {
    // All rows share one test, so the trace tells which text and range a failure belongs to.
    SCOPED_TRACE(std::string("\"") + c.Text + "\" in " + std::to_string(c.Min) + ".." +
                 std::to_string(c.Max));
    if (c.Taken) {
      EXPECT_EQ(ParseInteger("--n", c.Text, c.Min, c.Max), c.Value);
    } else {
      EXPECT_EQ(Refusal([&] { ParseInteger("--n", c.Text, c.Min, c.Max); }),
                std::string("--n: bad value \"") + c.Text + "\" (expected an integer " +
                    std::to_string(c.Min) + ".." + std::to_string(c.Max) + ")");
    }
  }
}

// The last argument replaces the word "value" after "bad" in the message; the rest of the line
// keeps its form.
TEST(OptionValues, IntegerRefusalNamesTheValueAsTheProgramDoes) {
  EXPECT_EQ(Refusal([] { ParseInteger("--count", "0", 1, 100000, "count"); }),
            "--count: bad count \"0\" (expected an integer 1..100000)");
  EXPECT_EQ(Refusal([] { ParseInteger("--first", "-1", 0, 1000000000, "number"); }),
            "--first: bad number \"-1\" (expected an integer 0..1000000000)");
}

TEST(OptionValues, SecondsAreDecimalsFromZeroToTheBound) {
  const struct {
    const char *Text;
    double Seconds;
  } taken[] = {{"0", 0},      {"60", 60},      {"0.25", 0.25}, {"1.", 1},
               {"2.5e1", 25}, {"059.5", 59.5}, {"6e-1", 0.6}};
  for (const auto &c : taken) EXPECT_DOUBLE_EQ(ParseSeconds("--fade", c.Text, 60), c.Seconds) << c.Text;
  // "60.001" is just over the bound and "1e999" overflows a double. "inf", "nan" and "0x1" are
  // forms strtod would accept, and "1,5" is how some locales write a decimal. A digit must come
  // first, so ".5" is refused although "1." is taken.
  for (const char *text : {"60.001", "61", "1e2", "1e999", "-0", "-1", "+1", ".5", " 1", "1 ", "1s", "inf",
                           "nan", "0x1", "1,5", ""}) {
    EXPECT_EQ(Refusal([&] { ParseSeconds("--fade", text, 60); }),
              std::string("--fade: bad value \"") + text + "\" (expected a number of seconds 0..60)");
  }
}

TEST(OptionValues, SizeIsTwoSidesWithinTheLimit) {
  const struct {
    const char *Text;
    int32_t Width, Height;
  } taken[] = {{"1x1", 1, 1}, {"308x269", 308, 269}, {"16384X16384", 16384, 16384}, {"010x2", 10, 2}};
  // Either case of the x separates the sides, and "010" is ten, not octal eight.
  for (const auto &c : taken) {
    const TSize size = ParseSize("--size", c.Text);
    EXPECT_EQ(size.Width, c.Width) << c.Text;
    EXPECT_EQ(size.Height, c.Height) << c.Text;
  }
  // "0x10" is a width of 0 and a height of 10, not a hexadecimal number, and fails on the zero
  // side.
  for (const char *text : {"0x10", "10x0", "10x", "x10", "10", "16385x1", "1x16385", "+10x10", "10x+10",
                           "-1x10", "10x10x10", "10*10", " 10x10", "10 x10", "10x10 ", ""}) {
    EXPECT_EQ(Refusal([&] { ParseSize("--window", text); }),
              std::string("--window: bad size \"") + text + "\" (expected WxH, each side 1..16384)");
  }
}

// The area limit shows in the rows: 16384 x 4096 and 8192 x 8192 are both 67108864 and pass, while
// 16384 x 4097 does not. Two negative sides multiply to that same allowed area, so the sides must
// be checked themselves. ParseSize does not apply the area limit, as it takes "16384X16384" above.
TEST(OptionValues, SizeLimitsBoundSidesAndArea) {
  const struct {
    int64_t Width, Height;
    bool Within;
  } cases[] = {
      {1, 1, true},      {16384, 4096, true}, {4096, 16384, true}, {16384, 4097, false},   {16385, 1, false},
      {1, 16385, false}, {0, 1, false},       {1, 0, false},       {-16384, -4096, false}, {8192, 8192, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SizeWithinLimits(c.Width, c.Height), c.Within) << c.Width << "x" << c.Height;
}

}  // namespace
