// chromulet-saver's command line: the options it takes in each form, their
// bounds, where it draws, and the settings it draws with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "saver/SaverOptions.h"
#include "settings/Limits.h"
#include "settings/SettingsFile.h"

namespace {

using TArgs = std::vector<std::string>;

// One command line that must be accepted. Expected starts from the defaults, so a row states just
// the fields its arguments change, and the test compares the rest too, which catches an option
// that touches a field it should leave alone.
struct TAcceptCase {
  const char *Name;
  TArgs Args;
  const char *Variable;  // XSCREENSAVER_WINDOW, or null
  TSaverOptions Expected;
};

// Returns the defaults after one change, so that a table row can be written as a single
// expression. The parameter is a plain function pointer, so the lambdas passed here cannot capture
// anything.
TSaverOptions With(void (*change)(TSaverOptions &)) {
  TSaverOptions options;
  change(options);
  return options;
}

const TAcceptCase AcceptCases[] = {
    {"Defaults", {}, nullptr, TSaverOptions{}},
    {"AllInTwoDashForm",
     {"--duration", "86400", "--min-sources", "50", "--max-sources", "51", "--softness", "255", "--seed",
      "18446744073709551615", "--fps", "--fullscreen", "--fade", "60"},
     nullptr,
     With([](TSaverOptions &o) {
       // The arguments spell the upper bounds as digits while the expectation takes them from the
       // named constants. A constant that moves away from 86400, 60, 50, 51 or 255 therefore fails
       // this row.
       o.Duration = MaxDuration;
       o.Fade = MaxFade;
       o.MinSources = MaxMinSources;
       o.MaxSources = MaxSourceBound;
       o.SoftnessRange = MaxSoftnessRange;
       // This is 2^64 - 1, the largest 64-bit seed; one more is refused in RejectCases. The value
       // does not fit a signed 64-bit type, hence the suffix.
       o.Seed = 18446744073709551615ull;
       o.ShowFrameTime = true;
       o.Fullscreen = true;
     })},
    {"OneDashFormAsXScreenSaverWritesThem",
     {"-root", "-duration", "1", "-min-sources", "0", "-max-sources", "0", "-softness", "0", "-fps", "-fade",
      "0.5"},
     nullptr,
     With([](TSaverOptions &o) {
       o.Target = TSaverTarget::RootWindow;
       // The lowest duration taken, since 0 is refused.
       o.Duration = 1;
       // 0.5 has an exact binary form, so the exact comparison in the test holds.
       o.Fade = 0.5;
       o.MinSources = 0;
       // A maximum equal to the minimum is accepted, even when both are 0; a minimum above the
       // maximum is what gets refused.
       o.MaxSources = 0;
       o.SoftnessRange = 0;
       o.ShowFrameTime = true;
     })},
    {"EqualsForm",
     {"--duration=30", "--seed=0", "--settings=/x/Chromulet.dat"},
     nullptr,
     With([](TSaverOptions &o) {
       o.Duration = 30;
       o.Seed = 0;
       o.SettingsPath = "/x/Chromulet.dat";
     })},
    {"WindowIdInHex", {"--window-id", "0x4a00003"}, nullptr, With([](TSaverOptions &o) {
       o.Target = TSaverTarget::ForeignWindow;
       o.WindowId = 0x4a00003;
     })},
    {"WindowIdInDecimalOneDash", {"-window-id", "77594627"}, nullptr, With([](TSaverOptions &o) {
       o.Target = TSaverTarget::ForeignWindow;
       // The same id as in the hexadecimal row: 0x4a00003 is 74 * 1048576 + 3 = 77594627. Both
       // notations must give one number.
       o.WindowId = 77594627;
     })},
    {"VariableWinsOverRoot", {"--root"}, "0x200001", With([](TSaverOptions &o) {
       o.Target = TSaverTarget::ForeignWindow;
       // The option alone would choose the root window. The variable replaces that target and
       // supplies the id as well.
       o.WindowId = 0x200001;
     })},
    {"VariableWinsOverOwnWindow", {"--window"}, "12345", With([](TSaverOptions &o) {
       o.Target = TSaverTarget::ForeignWindow;
       // The variable takes decimal ids as well as hexadecimal ones.
       o.WindowId = 12345;
     })},
    {"WindowIdWinsOverVariable",
     {"--root", "--window-id", "0x300002"},
     "0x200001",
     With([](TSaverOptions &o) {
       o.Target = TSaverTarget::ForeignWindow;
       // An explicit id ranks highest: 0x200001 from the variable is dropped although it is valid.
       o.WindowId = 0x300002;
     })},
    {"ScreenByName", {"--fullscreen", "--screen", "HDMI-1"}, nullptr, With([](TSaverOptions &o) {
       o.Fullscreen = true;
       o.Screen = "HDMI-1";
     })},
    {"HelpAndVersion", {"--help", "-version"}, nullptr, With([](TSaverOptions &o) {
       o.Help = true;
       // Asking for help does not end the parsing: the later option is still recorded, and the
       // call returns normally with both flags set.
       o.Version = true;
     })},
};

class TSaverAcceptTest : public testing::TestWithParam<TAcceptCase> {};

// Compares field by field, so a failure names the option that went wrong. A field added to
// TSaverOptions stays unchecked until it gets a line of its own here.
TEST_P(TSaverAcceptTest, ReadsTheOptions) {
  const TAcceptCase &c = GetParam();
  const TSaverOptions o = ParseSaverOptions(c.Args, c.Variable);
  const TSaverOptions &e = c.Expected;
  EXPECT_EQ(o.Help, e.Help);
  EXPECT_EQ(o.Version, e.Version);
  EXPECT_EQ(o.Target, e.Target);
  EXPECT_EQ(o.WindowId, e.WindowId);
  EXPECT_EQ(o.Fullscreen, e.Fullscreen);
  EXPECT_EQ(o.Screen, e.Screen);
  EXPECT_EQ(o.Duration, e.Duration);
  EXPECT_EQ(o.Fade, e.Fade);
  EXPECT_EQ(o.MinSources, e.MinSources);
  EXPECT_EQ(o.MaxSources, e.MaxSources);
  EXPECT_EQ(o.SoftnessRange, e.SoftnessRange);
  EXPECT_EQ(o.SettingsPath, e.SettingsPath);
  EXPECT_EQ(o.Seed, e.Seed);
  EXPECT_EQ(o.ShowFrameTime, e.ShowFrameTime);
}

// The row's Name becomes part of the test's name, so it must be unique in its table and hold just
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Saver, TSaverAcceptTest, testing::ValuesIn(AcceptCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

struct TRejectCase {
  const char *Name;
  TArgs Args;
  const char *Variable;
  const char *Message;  // a part of the error line
};

// Many rows lie just past a value AcceptCases takes: 86401 after 86400, 52 after 51, 256 after
// 255, and 0x100000000 is 2^32, one more than 32 bits hold. In MinAboveMax both numbers are in
// range and just the pair is wrong. GivenTwice mixes the two dash forms to show that they count as
// the same option.
const TRejectCase RejectCases[] = {
    {"DurationZero",
     {"--duration", "0"},
     nullptr,
     "--duration: bad value \"0\" (expected an integer 1..86400)"},
    {"DurationAboveADay", {"--duration", "86401"}, nullptr, "1..86400"},
    {"FadeAboveAMinute",
     {"--fade", "60.5"},
     nullptr,
     "--fade: bad value \"60.5\" (expected a number of seconds 0..60)"},
    {"MinSourcesAboveDialogBound", {"--min-sources", "51"}, nullptr, "0..50"},
    {"MaxSourcesAboveDialogBound", {"-max-sources", "52"}, nullptr, "0..51"},
    {"SoftnessAboveByte", {"--softness", "256"}, nullptr, "0..255"},
    {"NegativeSoftness", {"--softness", "-1"}, nullptr, "--softness: bad value"},
    {"TrailingCharacters", {"--duration", "7s"}, nullptr, "bad value \"7s\""},
    {"MinAboveMax", {"--min-sources", "21", "--max-sources", "20"}, nullptr, "is above --max-sources"},
    {"SeedTooLarge", {"--seed", "18446744073709551616"}, nullptr, "--seed: bad seed"},
    {"WindowIdZero", {"--window-id", "0"}, nullptr, "bad window id"},
    {"WindowIdNotANumber", {"--window-id", "0xZZ"}, nullptr, "bad window id"},
    {"WindowIdAbove32Bits", {"--window-id", "0x100000000"}, nullptr, "bad window id"},
    {"BadVariable", {}, "window", "XSCREENSAVER_WINDOW: bad window id \"window\""},
    {"UnknownOption", {"--colour"}, nullptr, "unknown option \"--colour\""},
    {"StrayArgument", {"picture"}, nullptr, "unknown option \"picture\""},
    {"MissingValue", {"--duration"}, nullptr, "--duration needs a value"},
    {"EmptyValue", {"--settings="}, nullptr, "--settings: empty value"},
    {"FlagWithValue", {"--root=1"}, nullptr, "--root takes no value"},
    {"GivenTwice", {"--duration", "3", "-duration", "4"}, nullptr, "--duration given more than once"},
};

class TSaverRejectTest : public testing::TestWithParam<TRejectCase> {};

// A refusal has to be a TUsageError; an exception of another type is not caught here and fails the
// test.
TEST_P(TSaverRejectTest, RefusesWithOneLine) {
  const TRejectCase &c = GetParam();
  try {
    ParseSaverOptions(c.Args, c.Variable);
    // Reached when nothing was thrown. Without it a wrongly accepted command line would pass
    // unnoticed.
    FAIL() << "accepted";
  } catch (const TUsageError &e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(c.Message), std::string::npos) << text;
    // The text must stay on one line, so a message that grows a line break fails for each row.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Saver, TSaverRejectTest, testing::ValuesIn(RejectCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

// A settings file in a folder of its own.
class TSaverSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "chromulet-saver-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // the folder's real name is known only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  std::string Write(const std::string &content) {
    const std::string path = Folder + "/Chromulet.dat";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // Passes null for the window variable, so the environment the tests run in has no influence.
  // Errors from parsing and from resolving both reach the caller.
  TSettings Resolve(const TArgs &args) { return ResolveSaverSettings(ParseSaverOptions(args, nullptr)); }

  std::string Folder;
};

TEST_F(TSaverSettingsTest, CommandLineValuesWinOverTheFile) {
  TSettings inFile;
  inFile.MinSources = 3;
  inFile.MaxSources = 9;
  inFile.SoftnessRange = 40;
  const std::string path = Write(FormatSettings(inFile));

  const TSettings fromFile = Resolve({"--settings", path});
  EXPECT_EQ(fromFile.MinSources, 3);
  EXPECT_EQ(fromFile.MaxSources, 9);
  EXPECT_EQ(fromFile.SoftnessRange, 40);

  // The minimum is not given, so the file's 3 must remain beside the new maximum of 30.
  const TSettings overridden = Resolve({"--settings", path, "--max-sources", "30", "--softness", "0"});
  EXPECT_EQ(overridden.MinSources, 3);
  EXPECT_EQ(overridden.MaxSources, 30);
  // A softness of 0 on the command line counts as given and replaces the file's 40; it must not be
  // read as "not set".
  EXPECT_EQ(overridden.SoftnessRange, 0);

  // The file written above still exists, but without --settings it is not consulted and the
  // defaults apply.
  const TSettings defaults = Resolve({});
  EXPECT_EQ(defaults.MinSources, TSettings{}.MinSources);
  EXPECT_EQ(defaults.MaxSources, TSettings{}.MaxSources);
  EXPECT_EQ(defaults.SoftnessRange, TSettings{}.SoftnessRange);
}

// 20 is a valid maximum by itself. The clash with the minimum of 30 can show only once the file
// has been read, and it is still reported as a usage error.
TEST_F(TSaverSettingsTest, AnOverrideBelowTheFilesMinimumIsRefused) {
  TSettings inFile;
  inFile.MinSources = 30;
  inFile.MaxSources = 40;
  const std::string path = Write(FormatSettings(inFile));
  EXPECT_THROW(Resolve({"--settings", path, "--max-sources", "20"}), TUsageError);
  // Equal to the file's minimum is enough: 30 to 30 is a valid range.
  EXPECT_EQ(Resolve({"--settings", path, "--max-sources", "30"}).MaxSources, 30);
}

TEST_F(TSaverSettingsTest, FileFailuresAreSettingsFileErrors) {
  // Three ways to fail: a path that does not exist, a folder where a file is expected, and a file
  // whose third value is not a number. The paths need Folder, so the table is built inside the
  // test, after SetUp.
  const struct {
    std::string Path;
    const char *Message;
  } cases[] = {
      {Folder + "/absent.dat", "settings file not found"},
      {Folder, "cannot open the settings file"},
      {Write(" 15 20 x 7 1 1 1"), "invalid numeric input"},
  };
  for (const auto &c : cases) {
    try {
      Resolve({"--settings", c.Path});
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.Path << " accepted";
    } catch (const TSettingsFileError &e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
