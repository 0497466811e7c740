// The frame of the programs' main functions: --help and --version on stdout,
// and each kind of exception ended on with its line and its exit status.

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/ProgramMain.h"
#include "cli/UsageError.h"
#include "settings/SettingsFile.h"

namespace {

using TArgs = std::vector<std::string>;

// Bad usage and failure apart, as chromulet-render has them.
constexpr TProgram Program{"chromulet-test", "1.2.3", 2, 1};
constexpr char Help[] = "Usage: chromulet-test\n\nIt tests.\n";

// One row of the table: the two flags passed in, the return value expected, and the exact text
// expected on stdout.
struct TAnswerCase {
  const char *Name;
  bool Help, Version;
  bool Answered;
  const char *Out;
};

// The rows cover all four settings of the two flags. With both set, only the help text may appear,
// with no version line after it.
const TAnswerCase AnswerCases[] = {
    {"Neither", false, false, false, ""},
    {"Help", true, false, true, Help},
    {"Version", false, true, true, "chromulet-test 1.2.3\n"},
    {"HelpWinsOverVersion", true, true, true, Help},
};

class TAnswerTest : public testing::TestWithParam<TAnswerCase> {};

TEST_P(TAnswerTest, WritesTheHelpOrTheVersionLine) {
  const TAnswerCase &c = GetParam();
  testing::internal::CaptureStdout();
  const bool answered = AnswerHelpOrVersion(Program, c.Help, c.Version, Help);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Out);
  EXPECT_EQ(answered, c.Answered);
}

// The row's Name becomes the last part of the test's name, so it must be unique in its table and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ProgramMain, TAnswerTest, testing::ValuesIn(AnswerCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

struct TEndCase {
  const char *Name;
  // Either returns an exit status or throws. A lambda that only throws needs its "-> int", since
  // its return type would otherwise be deduced as void and not convert to this type.
  std::function<int()> Run;
  int Status;
  const char *Err;
};

// The expected statuses come from Program's last two numbers: 2 for bad usage, 1 for other
// failures. A returned status such as 130 passes through unchanged and prints nothing.
const TEndCase EndCases[] = {
    {"ItsOwnStatus", [] { return 130; }, 130, ""},
    {"UsageError", []() -> int { throw TUsageError("--seed: bad seed \"x\""); }, 2,
     "chromulet-test: --seed: bad seed \"x\"\n"},
    {"SettingsFileError",
     []() -> int {
       // A missing settings file counts as bad usage, so it ends with 2, while the plain
       // runtime_error below ends with 1.
       throw TSettingsFileError(TSettingsFileError::NotFound, "/x.dat: settings file not found");
     },
     2, "chromulet-test: /x.dat: settings file not found\n"},
    {"OtherError", []() -> int { throw std::runtime_error("the display is gone"); }, 1,
     "chromulet-test: the display is gone\n"},
    {"OutOfMemory", []() -> int { throw std::bad_alloc(); }, 1, "chromulet-test: std::bad_alloc\n"},
};

class TEndTest : public testing::TestWithParam<TEndCase> {};

TEST_P(TEndTest, EndsWithOneLineAndTheProgramsStatus) {
  const TEndCase &c = GetParam();
  // A writable array, because argv holds char pointers and a string literal does not convert to
  // one.
  char name[] = "chromulet-test";
  char *argv[] = {name, nullptr};
  testing::internal::CaptureStderr();
  const int status = RunProgram(Program, 1, argv, [&c](const TArgs &) { return c.Run(); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Err);
  EXPECT_EQ(status, c.Status);
}

INSTANTIATE_TEST_SUITE_P(ProgramMain, TEndTest, testing::ValuesIn(EndCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

TEST(ProgramMain, RunIsGivenTheArgumentsWithoutTheProgramsName) {
  // The space and the empty string check that arguments are neither split nor dropped.
  char name[] = "chromulet-test", out[] = "--out", path[] = "a b.png", empty[] = "";
  // The count passed is 4: it includes the name but not the closing null, so three arguments
  // remain.
  char *argv[] = {name, out, path, empty, nullptr};
  TArgs given;
  EXPECT_EQ(RunProgram(Program, 4, argv,
                       [&given](const TArgs &args) {
                         // Copied out so that the list can be compared after RunProgram has
                         // returned.
                         given = args;
                         return 0;
                       }),
            0);
  EXPECT_EQ(given, (TArgs{"--out", "a b.png", ""}));
}

}  // namespace
