// Reading the settings file: layouts, number forms, faults and the outcomes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/common/SystemFaults.h"

namespace {

using systemfaults::TScratchFolder;

// Passes settings text to ReadSettings through real files in a scratch folder, then compares the
// seven stored fields, the result code and whether TSettingsInputError was thrown. Most inputs sit
// in one table that a parameterized test walks, with a new folder and record for each case.
// Separate tests cover a very long input, paths that cannot be opened and a reader without rights.
// Records start from MarkedSettings where a test must also show which fields a read left alone.
constexpr uint8_t UntouchedSoundAvailable = 77;
// The markers 77 and 88 differ from the defaults 1 and 0, so a read that sets or resets either
// field is noticed.
constexpr uint8_t UntouchedPaused = 88;

// The seven stored fields in file order, as the record holds them.
using TStored = std::array<long long, 7>;

// Widened to long long so that the byte fields print as numbers instead of characters and compare
// with the int32 extremes in one type. The order must stay that of the file, since the expected
// lists rely on it.
TStored StoredFields(const TSettings &s) {
  return {s.MinSources,    s.MaxSources,     s.SoftnessRange, s.FrameInterval,
          s.PauseInterval, s.PlayStartSound, s.PlayFrameSound};
}

// The seven stored fields keep their defaults, so a missing value that comes back as 0 is told
// apart from one never stored.
TSettings MarkedSettings() {
  TSettings s;
  s.SoundAvailable = UntouchedSoundAvailable;
  s.Paused = UntouchedPaused;
  return s;
}

struct TReadCase {
  const char *Name;
  std::string Content;
  TStored Expected;
  bool InputError;
};

// The two intervals hold 32 bits and the other five fields a byte, so 300 is stored as 300 - 256 =
// 44 and -1 as 255 outside the intervals. Values absent from the file become 0, not the default. A
// run is split after 32 characters: 31 zeros and "12" give 1, then 2. A decimal overflow keeps the
// digits before it, so 2147483648 leaves 214748364.
const std::vector<TReadCase> ReadCases = {
    {"empty file", "", {0, 0, 0, 0, 0, 0, 0}, false},
    {"defaults as written", " 15 20  2  7  1  1  1", {15, 20, 2, 7, 1, 1, 1}, false},
    {"separate lines", "5\n10\n3\n2\n1\n0\n1\n", {5, 10, 3, 2, 1, 0, 1}, false},
    {"only two values", "12 30", {12, 30, 0, 0, 0, 0, 0}, false},
    {"low 8 bits kept", "300 -1 256 300 -1 511 257", {44, 255, 0, 300, -1, 255, 1}, false},
    {"signs", "+5 -0 +0 -7 +2147483647 1 1", {5, 0, 0, -7, 2147483647, 1, 1}, false},
    {"int32 extremes", "1 1 1 -2147483648 2147483647 1 1", {1, 1, 1, -2147483648LL, 2147483647, 1, 1}, false},
    {"hex forms",
     "$0F x10 X1a 0x7fffffff 0XFFFFFFFF $ff 0x00000001",
     {15, 16, 26, 2147483647, -1, 255, 1},
     false},
    {"hex with leading zeros past eight digits", "1 1 1 $000000000A 0 0 0", {1, 1, 1, 10, 0, 0, 0}, false},
    {"tabs, CR, LF and control codes separate",
     "\t1\r\n2\x01\x02 3\x1f\x7f 4",
     // 127 is no separator: "\x7f" starts the fourth run and makes it invalid
     {1, 2, 3, 0, 4, 0, 0},
     true},
    {"NUL bytes separate",
     std::string("1\0 2\0\0"
                 "3",
                 7),
     {1, 2, 3, 0, 0, 0, 0},
     false},
    {"Ctrl-Z before a value ends the file", "1 2\x1a 3 4 5 6 7", {1, 2, 0, 0, 0, 0, 0}, false},
    {"Ctrl-Z inside a value ends the file",
     "1 23\x1a"
     "4 5 6 7",
     {1, 23, 0, 0, 0, 0, 0},
     false},
    {"Ctrl-Z at the start",
     "\x1a"
     "1 2 3 4 5 6 7",
     {0, 0, 0, 0, 0, 0, 0},
     false},
    {"32-character run cut, rest is the next value",
     std::string(31, '0') + "12 9 9 9 9 9",
     {1, 2, 9, 9, 9, 9, 9},
     false},
    {"more than seven values", "1 2 3 4 5 6 7 8 9", {1, 2, 3, 4, 5, 6, 7}, false},

    // Invalid values: all seven stored, the faulty one as the digits before
    // its first invalid character, without its sign.
    {"letter inside a number", "12a 5 5 5 5 5 5", {12, 5, 5, 5, 5, 5, 5}, true},
    {"negative number with a fault loses its sign", "1 1 1 -42z 5 5 5", {1, 1, 1, 42, 5, 5, 5}, true},
    {"no digits before the fault", "abc 5 5 5 5 5 5", {0, 5, 5, 5, 5, 5, 5}, true},
    {"lone sign", "- + 1 1 1 1 1", {0, 0, 1, 1, 1, 1, 1}, true},
    {"fault in the last value still stores it", "1 2 3 4 5 6 7q", {1, 2, 3, 4, 5, 6, 7}, true},
    {"decimal above the range keeps the digits before the overflow",
     "1 1 1 2147483648 -2147483649 1 1",
     {1, 1, 1, 214748364, 214748364, 1, 1},
     true},
    {"hex fault keeps the hex digits before it", "$1G 0x2H3 1 $ABg 0x 1 1", {1, 2, 1, 0xAB, 0, 1, 1}, true},
    {"hex above 32 bits keeps the first eight digits",
     "1 1 1 $123456789 1 1 1",
     {1, 1, 1, 0x12345678, 1, 1, 1},
     true},
    {"hex takes no sign", "-$10 1 1 1 1 1 1", {0, 1, 1, 1, 1, 1, 1}, true},
    {"decimal point is a fault", "1 1 1 7.5 1 1 1", {1, 1, 1, 7, 1, 1, 1}, true},
    {"over-long run faults after 32 characters",
     std::string(33, '9') + " 1 1 1 1 1",
     {uint8_t(999999999), 9, 1, 1, 1, 1, 1},
     true},
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// TReadCase; without it a failure would print the case as raw bytes.
void PrintTo(const TReadCase &c, std::ostream *os) { *os << c.Name; }

// A test name Google Test accepts, from the case's number and description.
std::string TestCaseName(size_t index, const std::string &name) {
  // The index keeps names unique even when two descriptions differ only in characters that turn
  // into underscores; case 4 becomes Case4_low_8_bits_kept.
  std::string result = "Case" + std::to_string(index) + "_";
  for (char c : name) result += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return result;
}

class SettingsReadTable : public ::testing::TestWithParam<TReadCase> {};

TEST_P(SettingsReadTable, StoresTheValuesAndReportsFaultsAfterTheSeventh) {
  const TReadCase &c = GetParam();
  TScratchFolder folder;
  const std::string path = folder.Write("Chromulet.dat", c.Content);
  TSettings s = MarkedSettings();

  bool inputError = false;
  TReadSettingsResult result = SettingsAbsent;
  try {
    result = ReadSettings(path, s);
  } catch (const TSettingsInputError &) {
    inputError = true;
  }
  EXPECT_EQ(inputError, c.InputError);
  // A throw leaves result at its starting value, so it is compared only for input without faults.
  if (!c.InputError) {
    EXPECT_EQ(result, SettingsRead);
  }
  // ReadSettings fills the caller's record in place, which is why the values can be checked even
  // after the exception.
  EXPECT_EQ(StoredFields(s), c.Expected);
  EXPECT_EQ(s.SoundAvailable, UntouchedSoundAvailable);
  EXPECT_EQ(s.Paused, UntouchedPaused);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadTable, ::testing::ValuesIn(ReadCases), [](const auto &testInfo) {
  return TestCaseName(testInfo.index, testInfo.param.Name);
});

TEST(SettingsRead, InputErrorCarriesCode106) {
  TScratchFolder folder;
  TSettings s;
  EXPECT_THROW(ReadSettings(folder.Write("Chromulet.dat", "x"), s), TSettingsInputError);
  EXPECT_EQ(TSettingsInputError::Code, 106);
}

TEST(SettingsRead, LongRunOfBlanksIsReadThrough) {
  TScratchFolder folder;
  // The values come after 3 MiB of blanks; a reader that gave up early would not deliver 9 8 7.
  const std::string content = std::string(3 * 1024 * 1024, ' ') + "\r\n\t 9 8 7";
  TSettings s;
  EXPECT_EQ(ReadSettings(folder.Write("Chromulet.dat", content), s), SettingsRead);
  EXPECT_EQ(StoredFields(s), (TStored{9, 8, 7, 0, 0, 0, 0}));
}

// Entries that exist but are no readable settings file keep the defaults.
TEST(SettingsRead, OutcomesForMissingAndUnreadableEntries) {
  TScratchFolder folder;
  const TStored defaults = StoredFields(TSettings{});
  struct TEntryCase {
    const char *Name;
    std::string Path;
    TReadSettingsResult Expected;
  };
  const std::string fifo = folder.Path("fifo.dat");
  // Opening a pipe for reading normally blocks until a writer appears, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string dir = folder.Path("dir.dat");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string zeroLink = folder.Path("zero.dat");
  ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
  const std::string dangling = folder.Path("dangling.dat");
  // The link exists although its target does not, so this counts as unopenable rather than absent.
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  const std::string file = folder.Write("file", "1 2 3");

  const std::vector<TEntryCase> cases = {
      {"absent", folder.Path("Chromulet.dat"), SettingsAbsent},
      {"path through a file", file + "/Chromulet.dat", SettingsAbsent},
      {"folder", dir, SettingsUnopenable},
      {"pipe with no writer", fifo, SettingsUnopenable},
      {"endless device", zeroLink, SettingsUnopenable},
      {"dangling link", dangling, SettingsUnopenable},
  };
  for (const TEntryCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TSettings s = MarkedSettings();
    EXPECT_EQ(ReadSettings(c.Path, s), c.Expected);
    EXPECT_EQ(StoredFields(s), defaults);
  }
}

TEST(SettingsRead, UnreadableFileForAnUnprivilegedReader) {
  TScratchFolder folder;
  const std::string path = folder.Write("Chromulet.dat", "1 2 3 4 5 6 7");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // Giving up root cannot be undone, so it happens in a child; the returned text is what the
  // parent checks.
  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([&] {
    systemfaults::BecomeNobody();
    TSettings s;
    const TReadSettingsResult result = ReadSettings(path, s);
    return std::to_string(result) + " " + std::to_string(s.MinSources);
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  // MinSources still at its default 15, not the 1 in the file, shows that the read did not store
  // it.
  EXPECT_EQ(outcome.Report, std::to_string(SettingsUnopenable) + " 15");
}

TEST(SettingsRecord, Defaults) {
  const TSettings defaults;
  EXPECT_EQ(StoredFields(defaults), (TStored{15, 20, 2, 7, 1, 1, 1}));
  EXPECT_EQ(defaults.SoundAvailable, 1);
  EXPECT_EQ(defaults.Paused, 0);
}

}  // namespace
