// The settings file "Chromulet.dat" where it cannot be written: the writer
// reports it as unwritable with the system's error code, nothing in the
// folder changes (an old file survives byte for byte, a link stays a link),
// and the reader still reads what can be read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "settings/Settings.h"
#include "tests/common/SystemFaults.h"

namespace faults {

using namespace systemfaults;

namespace {

constexpr char SettingsName[] = "Chromulet.dat";
// Holds the same seven numbers as OldValues, but padded as in a file; the two must be changed
// together.
constexpr char OldSettingsText[] = "  5 10  3  2  1  0  1";
constexpr char OldValues[] = "5 10 3 2 1 0 1";
// What Values gives for an untouched TSettings. Rows whose file cannot be opened expect it,
// because the test reads into a fresh object.
constexpr char DefaultValues[] = "15 20 2 7 1 1 1";
constexpr uint64_t SmallDiskBytes = 64 * 1024;

// Values unlike the old file's and the defaults, so that a write is visible.
TSettings NewValues() {
  TSettings s;
  s.MinSources = 3;
  s.MaxSources = 4;
  s.SoftnessRange = 9;
  s.FrameInterval = 120;
  s.PauseInterval = 2;
  s.PlayStartSound = 0;
  s.PlayFrameSound = 0;
  return s;
}

// Joins the fields in the order used by OldValues and DefaultValues. std::to_string prints a
// byte-sized field as a number, where a stream could print it as a character.
std::string Values(const TSettings &s) {
  return std::to_string(s.MinSources) + " " + std::to_string(s.MaxSources) + " " +
         std::to_string(s.SoftnessRange) + " " + std::to_string(s.FrameInterval) + " " +
         std::to_string(s.PauseInterval) + " " + std::to_string(s.PlayStartSound) + " " +
         std::to_string(s.PlayFrameSound);
}

// Has no default label, so a compiler can warn when a new result is not handled. The names must
// match the ReadResult strings in the table.
const char *ReadResultName(TReadSettingsResult result) {
  switch (result) {
    case SettingsAbsent:
      return "absent";
    case SettingsUnopenable:
      return "unopenable";
    case SettingsRead:
      return "read";
  }
  return "?";
}

struct TSettingsFault {
  const char *Name;
  // In the child, as root: lays out the folder and makes the fault; returns
  // the settings path the program would use.
  std::function<std::string(const std::string &folder)> Arrange;
  bool CreateFailed;  // the file cannot be created or opened at all
  // The errno value the writer must hand back, compared by name through ErrorName.
  int ExpectedError;
  const char *ReadResult;
  const char *ReadValues;
};

// A tmpfs of its own inside the folder, seen only by this child.
std::string PrivateMedium(const std::string &folder) {
  // Has to come before the mount, which would otherwise be made in the namespace shared with the
  // parent.
  EnterPrivateMountNamespace();
  const std::string medium = folder + "/medium";
  if (mkdir(medium.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + medium);
  MountTmpfs(medium, SmallDiskBytes);
  return medium;
}

// The target is stored as written. A relative one is resolved from the folder that holds the link,
// not from the working directory.
void Link(const std::string &target, const std::string &link) {
  if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("symlink " + link);
}

// The old file is written first, since nothing can be added once the medium is read-only. Reading
// still works, so its values are expected back.
std::string ReadOnlyMedium(const std::string &folder) {
  const std::string medium = PrivateMedium(folder);
  WriteText(medium + "/" + SettingsName, OldSettingsText);
  MakeReadOnly(medium);
  return medium + "/" + SettingsName;
}

// A folder stands where the file should be. The file inside it makes the snapshot show if the
// writer removed or replaced the folder.
std::string AFolder(const std::string &folder) {
  const std::string path = folder + "/" + SettingsName;
  if (mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + path);
  WriteText(path + "/inside.txt", "kept");
  return path;
}

// The link lies in a writable folder and just its target is read-only. A writer that replaced the
// link with a new file would succeed, and the test would report the folder as changed.
std::string LinkToReadOnlyFile(const std::string &folder) {
  const std::string medium = PrivateMedium(folder);
  WriteText(medium + "/" + SettingsName, OldSettingsText);
  MakeReadOnly(medium);
  Link("medium/Chromulet.dat", folder + "/" + SettingsName);
  return folder + "/" + SettingsName;
}

// Writing through the link would have to create absent.dat on the read-only medium, hence EROFS.
// The reader is expected to say "unopenable", not "absent", although the target does not exist:
// the link itself does.
std::string DanglingLinkIntoReadOnlyFolder(const std::string &folder) {
  const std::string medium = PrivateMedium(folder);
  MakeReadOnly(medium);
  Link(medium + "/absent.dat", folder + "/" + SettingsName);
  return folder + "/" + SettingsName;
}

// The link's path goes through a regular file as if it were a folder, so resolving it fails with
// ENOTDIR.
std::string LinkThroughAFile(const std::string &folder) {
  WriteText(folder + "/plain", "a file, not a folder");
  Link("plain/Chromulet.dat", folder + "/" + SettingsName);
  return folder + "/" + SettingsName;
}

// Writes the file while still root and only then gives up the rights. Everything later in the
// child, both snapshots included, runs as the other user, and the file must stay readable to it.
std::string FileOfAnotherUser(const std::string &folder) {
  WriteText(folder + "/" + SettingsName, OldSettingsText);
  BecomeNobody();
  return folder + "/" + SettingsName;
}

// The old file goes in before the space is used up. This is the one fault where the file can be
// created and the failure comes later, so a writer that emptied the old file first would lose it.
std::string FullDisk(const std::string &folder) {
  const std::string medium = PrivateMedium(folder);
  WriteText(medium + "/" + SettingsName, OldSettingsText);
  FillUp(medium, "filler");
  return medium + "/" + SettingsName;
}

// Test failures name the case.
void PrintTo(const TSettingsFault &c, std::ostream *out) { *out << c.Name; }

class SettingsFaultTest : public ::testing::TestWithParam<TSettingsFault> {};

TEST_P(SettingsFaultTest, UnwritableWithTheSystemErrorAndNothingLost) {
  const TSettingsFault &fault = GetParam();
  const TScratchFolder scratch;

  // The faults change mounts and the user of the whole process, so each case runs in a child and
  // sends its findings back as one line of text.
  const TChildOutcome outcome = RunInChild([&] {
    const std::string path = fault.Arrange(scratch.Path());
    // Taken after Arrange, so that laying out the fault does not count as a change made by the
    // writer.
    const std::string before = Snapshot(scratch.Path());
    const TWriteSettingsResult written = WriteSettings(path, NewValues());
    const std::string after = Snapshot(scratch.Path());
    // Starts at the defaults, which must still be there when the reader cannot open the file.
    TSettings read;
    const TReadSettingsResult result = ReadSettings(path, read);
    return std::string("outcome=") + (written.Outcome == SettingsUnwritable ? "unwritable" : "written") +
           " create-failed=" + (written.CreateFailed ? "yes" : "no") +
           " error=" + ErrorName(written.ErrorCode) +
           " folder=" + (after == before ? "unchanged" : "changed:\n" + before + "->\n" + after + "\n") +
           " read=" + ReadResultName(result) + " values=" + Values(read);
  });

  // Without a finished child there is no full report to compare, so its text is shown instead.
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, std::string("outcome=unwritable create-failed=") +
                                (fault.CreateFailed ? "yes" : "no") +
                                " error=" + ErrorName(fault.ExpectedError) +
                                " folder=unchanged read=" + fault.ReadResult + " values=" + fault.ReadValues);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsFaultTest,
    ::testing::Values(
        TSettingsFault{"ReadOnlyMedium", ReadOnlyMedium, true, EROFS, "read", OldValues},
        TSettingsFault{"Folder", AFolder, true, EISDIR, "unopenable", DefaultValues},
        TSettingsFault{"LinkToReadOnlyFile", LinkToReadOnlyFile, true, EROFS, "read", OldValues},
        TSettingsFault{"DanglingLinkIntoReadOnlyFolder", DanglingLinkIntoReadOnlyFolder, true, EROFS,
                       "unopenable", DefaultValues},
        TSettingsFault{"LinkThroughAFile", LinkThroughAFile, true, ENOTDIR, "unopenable", DefaultValues},
        TSettingsFault{"FileOfAnotherUser", FileOfAnotherUser, true, EACCES, "read", OldValues},
        TSettingsFault{"FullDisk", FullDisk, false, ENOSPC, "read", OldValues}),
    [](const ::testing::TestParamInfo<TSettingsFault> &p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace faults
