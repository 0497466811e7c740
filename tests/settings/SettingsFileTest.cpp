// A settings file named on a command line: its values, and the one error
// with its line for each way the file cannot be used.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "settings/SettingsFile.h"
#include "tests/common/SystemFaults.h"

namespace {

using systemfaults::TScratchFolder;

TEST(SettingsFile, ValuesOverTheDefaults) {
  TScratchFolder folder;
  const TSettings s = LoadSettingsFile(folder.Write("Chromulet.dat", "3 9 40 12 5 0 1"));
  EXPECT_EQ(s.MinSources, 3);
  EXPECT_EQ(s.MaxSources, 9);
  EXPECT_EQ(s.SoftnessRange, 40);
  EXPECT_EQ(s.FrameInterval, 12);
  EXPECT_EQ(s.PauseInterval, 5);
  EXPECT_EQ(s.PlayStartSound, 0);
  EXPECT_EQ(s.PlayFrameSound, 1);
}

// The kind and the line of a failure, "kind: line"; "loaded" when none.
std::string Failure(const std::string &path) {
  try {
    LoadSettingsFile(path);
  } catch (const TSettingsFileError &e) {
    return std::to_string(e.Kind()) + ": " + e.what();
  }
  return "loaded";
}

std::string Expected(TSettingsFileError::TKind kind, const std::string &line) {
  return std::to_string(kind) + ": " + line;
}

TEST(SettingsFile, EachFailureHasItsKindAndLine) {
  TScratchFolder folder;
  const std::string absent = folder.Path("absent.dat");
  const std::string invalid = folder.Write("invalid.dat", " 15 20 x 7 1 1 1");
  const std::string unreadable = folder.Write("private.dat", "1 2 3 4 5 6 7");
  ASSERT_EQ(chmod(unreadable.c_str(), 0600), 0);
  // A regular file that opens and then fails to read: the process's memory
  // at address 0, which nothing maps.
  const std::string failingRead = "/proc/self/mem";

  EXPECT_EQ(Failure(absent), Expected(TSettingsFileError::NotFound, absent + ": settings file not found"));
  EXPECT_EQ(Failure(folder.Path()),
            Expected(TSettingsFileError::Unopenable, folder.Path() + ": cannot open the settings file"));
  EXPECT_EQ(Failure(invalid), Expected(TSettingsFileError::InvalidNumber,
                                       invalid + ": invalid numeric input in the settings file (error 106)"));
  EXPECT_EQ(Failure(failingRead),
            Expected(TSettingsFileError::Unreadable,
                     failingRead + ": cannot read the settings file: Input/output error"));

  // A file only its owner may read, read by the unprivileged user.
  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([&] {
    systemfaults::BecomeNobody();
    return Failure(unreadable);
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report,
            Expected(TSettingsFileError::Unopenable, unreadable + ": cannot open the settings file"));
}

}  // namespace
