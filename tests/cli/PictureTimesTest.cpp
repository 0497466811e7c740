// --duration and --fade of the programs that show one picture after another:
// what each takes, its bounds and refusals, and the program's defaults kept
// where they are not given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/PictureTimes.h"

namespace {

using TArgs = std::vector<std::string>;

// Duration and Fade are the values expected after parsing. In rows with a refusal they are filled
// with 0 and not compared.
struct TTimesCase {
  const char *Name;
  TArgs Args;
  int Duration;
  double Fade;
  const char *Refusal;  // the error line, or "" when taken
};

// These starting values differ from every value the table passes in and expects to be taken, so a
// default left in place cannot pass for a parsed value.
constexpr int GivenDuration = 7;
constexpr double GivenFade = 0.5;

// The bounds appear as literals in the arguments and messages but as MaxDuration and MaxFade in
// the expected values, so changing either constant fails the Highest row until the texts follow.
const TTimesCase TimesCases[] = {
    {"DefaultsKept", {}, GivenDuration, GivenFade, ""},
    {"Lowest", {"--duration", "1", "--fade", "0"}, 1, 0, ""},
    {"Highest", {"--duration=86400", "--fade=60"}, MaxDuration, MaxFade, ""},
    {"FadeInFractions", {"--fade", "2.25"}, GivenDuration, 2.25, ""},
    {"FadeWithExponent", {"--fade", "2.5e1"}, GivenDuration, 25, ""},
    {"DurationZero", {"--duration", "0"}, 0, 0, "--duration: bad value \"0\" (expected an integer 1..86400)"},
    {"DurationAboveADay",
     {"--duration", "86401"},
     0,
     0,
     "--duration: bad value \"86401\" (expected an integer 1..86400)"},
    {"DurationInFractions",
     {"--duration", "1.5"},
     0,
     0,
     "--duration: bad value \"1.5\" (expected an integer 1..86400)"},
    {"DurationNegative",
     {"--duration", "-5"},
     0,
     0,
     "--duration: bad value \"-5\" (expected an integer 1..86400)"},
    {"FadeAboveAMinute",
     {"--fade", "60.5"},
     0,
     0,
     "--fade: bad value \"60.5\" (expected a number of seconds 0..60)"},
    {"FadeNegative", {"--fade", "-1"}, 0, 0, "--fade: bad value \"-1\" (expected a number of seconds 0..60)"},
    {"FadeNotANumber",
     {"--fade", "inf"},
     0,
     0,
     "--fade: bad value \"inf\" (expected a number of seconds 0..60)"},
};

class TPictureTimesTest : public testing::TestWithParam<TTimesCase> {};

TEST_P(TPictureTimesTest, TakesOrRefusesTheValue) {
  const TTimesCase &c = GetParam();
  int duration = GivenDuration;
  double fade = GivenFade;
  std::vector<TOption> options;
  // The options write into duration and fade during the parse, so both must already hold the
  // defaults and stay alive until it ends.
  AddPictureTimeOptions(options, duration, fade);
  std::string refusal;
  try {
    ParseCommandLine(c.Args, options);
  } catch (const TUsageError &e) {
    refusal = e.what();
  }
  // One comparison covers both directions: an unexpected refusal shows its message against "", and
  // an unexpected acceptance shows "" against the message.
  EXPECT_EQ(refusal, c.Refusal);
  if (refusal.empty()) {
    EXPECT_EQ(duration, c.Duration);
    // Exact equality works because 0, 0.5, 2.25, 25 and 60 all have exact binary representations.
    EXPECT_EQ(fade, c.Fade);
  }
}

INSTANTIATE_TEST_SUITE_P(PictureTimes, TPictureTimesTest, testing::ValuesIn(TimesCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

}  // namespace
