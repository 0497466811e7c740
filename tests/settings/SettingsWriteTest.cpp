// Writing the settings file: its exact form, reading back, and failures on
// real mechanisms (a folder, a path through a file, a read-only file system, a
// full file system, a device that refuses data, an unprivileged user).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/common/SystemFaults.h"

namespace {

using namespace systemfaults;

// Checks FormatSettings against literal text, then uses it as the yardstick for what WriteSettings
// leaves on disk. Describe turns a write result into text, and the expected strings come from the
// same function, so outcome, create flag and errno are compared together. Steps that change mounts
// or the user run in a child, which hands its findings back as one string joined by " / " for the
// parent to assert on. Beyond the returned result, the tests look at content, file type or mode,
// and folder entries, where a stray or damaged file would show.
constexpr char DefaultFile[] = " 15 20  2  7  1  1  1";
constexpr char FileName[] = "Chromulet.dat";
constexpr uint64_t FullFileSystemBytes = 64 * 1024;

// Text rather than a field-by-field comparison: a mismatch prints all three fields, and the result
// can be returned from a RunInChild body as part of its report.
std::string Describe(const TWriteSettingsResult &r) {
  return "outcome " + std::to_string(r.Outcome) + (r.CreateFailed ? " create failed" : " created") +
         " errno " + std::to_string(r.ErrorCode);
}

const std::string Written = Describe({SettingsWritten, false, 0});
// Both failure helpers use the same outcome and differ only in the flag: here the target could not
// be opened or created, in WriteFailedWith it was opened but did not take the data.
std::string CreateFailedWith(int error) { return Describe({SettingsUnwritable, true, error}); }
std::string WriteFailedWith(int error) { return Describe({SettingsUnwritable, false, error}); }

// Differs from the defaults in three values (3 for 15, 200 for 20, 120 for 7), so its text cannot
// be mistaken for DefaultFile when a test asks whether a file was rewritten or kept.
TSettings Custom() {
  TSettings s;
  s.MinSources = 3;
  s.MaxSources = 200;
  s.FrameInterval = 120;
  return s;
}

// Names in the folder, so that no temporary file is left behind unnoticed.
std::vector<std::string> Entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no fixed order; sorted, they can be compared with a
  // literal list. Upper case sorts before lower, so FileName comes first.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SettingsFormat, DefaultsGiveTheTwentyOneCharacters) {
  EXPECT_EQ(FormatSettings(TSettings{}), DefaultFile);
}

// A value of three or more characters fills its field and would run into the one before it, so it
// gets a space in front: 100 becomes " 100" and -10 becomes " -10", while 2 stays "  2".
TEST(SettingsFormat, WideValuesAreKeptApart) {
  TSettings s;
  s.MaxSources = 100;
  s.FrameInterval = 120;
  s.SoftnessRange = 2;
  s.PauseInterval = -10;
  EXPECT_EQ(FormatSettings(s), " 15 100  2 120 -10  1  1");
}

TEST(SettingsFormat, NarrowValuesKeepTheThreeCharacterField) {
  // The range covers exactly the integers written in one or two characters, which leave at least
  // one blank in the field: 7 gives "  7" and -9 gives " -9".
  for (int value = -9; value <= 99; ++value) {
    TSettings s;
    s.FrameInterval = value;
    const std::string digits = std::to_string(value);
    EXPECT_EQ(FormatSettings(s), " 15 20  2" + std::string(3 - digits.size(), ' ') + digits + "  1  1  1");
  }
}

struct TRoundTripCase {
  uint8_t Small;
  int32_t Interval;
};

TEST(SettingsWrite, EveryValueReadsBackAsItself) {
  // Small goes into the byte fields and Interval into the 32-bit ones. The values sit on both
  // sides of each change in width (9, 99, 100, -9, -10) and at the limits of the types.
  const std::vector<TRoundTripCase> cases = {
      {0, 0},     {9, -9},    {99, 99},       {100, 100},     {255, -10},
      {128, 999}, {1, -1000}, {254, INT_MAX}, {200, INT_MIN}, {255, 2147483646},
  };
  TScratchFolder folder;
  // One path serves all cases, so from the second case on each write replaces the file of the case
  // before.
  const std::string path = folder.Path(FileName);
  for (const TRoundTripCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.Small) + " " + std::to_string(c.Interval));
    TSettings out;
    out.MinSources = c.Small;
    out.MaxSources = c.Small;
    out.SoftnessRange = c.Small;
    out.FrameInterval = c.Interval;
    out.PauseInterval = c.Interval;
    out.PlayStartSound = c.Small;
    out.PlayFrameSound = c.Small;
    ASSERT_EQ(Describe(WriteSettings(path, out)), Written);
    EXPECT_EQ(folder.Read(FileName), FormatSettings(out));
    TSettings in;
    // No case has an Interval of 1, so an interval the read left untouched would fail the
    // comparison below.
    in.MinSources = in.MaxSources = 1;
    in.FrameInterval = in.PauseInterval = 1;
    ASSERT_EQ(ReadSettings(path, in), SettingsRead);
    EXPECT_EQ(in.MinSources, c.Small);
    EXPECT_EQ(in.MaxSources, c.Small);
    EXPECT_EQ(in.SoftnessRange, c.Small);
    EXPECT_EQ(in.FrameInterval, c.Interval);
    EXPECT_EQ(in.PauseInterval, c.Interval);
    EXPECT_EQ(in.PlayStartSound, c.Small);
    EXPECT_EQ(in.PlayFrameSound, c.Small);
  }
}

TEST(SettingsWrite, CreatesTheDefaultFileAndReplacesAnOldOne) {
  TScratchFolder folder;
  // At 43 characters the old text is longer than the 21 written over it, so a write that did not
  // cut the file off would leave a tail behind.
  const std::string path = folder.Write(FileName, "an older and much longer settings file text");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(Describe(WriteSettings(path, TSettings{})), Written);
  EXPECT_EQ(folder.Read(FileName), DefaultFile);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits; replacing the file must not change
  // the mode set above.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{FileName});
}

TEST(SettingsWrite, LinkIsKeptAndItsTargetWritten) {
  TScratchFolder folder;
  folder.Write("real.dat", DefaultFile);
  const std::string link = folder.Path(FileName);
  ASSERT_EQ(symlink("real.dat", link.c_str()), 0);
  const std::string dangling = folder.Path("dangling.dat");
  // Link targets are relative to the folder holding the link, not to the working directory. This
  // one names a file that does not exist yet, so the write has to create it in sub; without the
  // mkdir below it would fail like the missing folder case.
  ASSERT_EQ(symlink("sub/new.dat", dangling.c_str()), 0);
  ASSERT_EQ(mkdir(folder.Path("sub").c_str(), 0755), 0);

  for (const auto &[linkPath, targetName] :
       std::vector<std::pair<std::string, std::string>>{{link, "real.dat"}, {dangling, "sub/new.dat"}}) {
    SCOPED_TRACE(linkPath);
    EXPECT_EQ(Describe(WriteSettings(linkPath, Custom())), Written);
    struct stat st{};
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(lstat(linkPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(folder.Read(targetName), FormatSettings(Custom()));
  }
}

TEST(SettingsWrite, UnwritableTargetsAreReportedAndLeftAlone) {
  TScratchFolder folder;
  const std::string dir = folder.Path("dir.dat");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string file = folder.Write("file", "keep");
  const std::string fifo = folder.Path("fifo.dat");
  // Opening a pipe for writing without blocking gives ENXIO when nobody reads it; a blocking open
  // would wait here and hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string loop = folder.Path("loop.dat");
  // The link names itself, so resolving it never ends and the system reports ELOOP.
  ASSERT_EQ(symlink("loop.dat", loop.c_str()), 0);

  struct TFailCase {
    const char *Name;
    std::string Path;
    std::string Expected;
  };
  const std::vector<TFailCase> cases = {
      {"folder", dir, CreateFailedWith(EISDIR)},
      {"path through a file", file + "/" + FileName, CreateFailedWith(ENOTDIR)},
      {"missing folder", folder.Path("none/") + FileName, CreateFailedWith(ENOENT)},
      {"pipe with no reader", fifo, CreateFailedWith(ENXIO)},
      {"link loop", loop, CreateFailedWith(ELOOP)},
  };
  for (const TFailCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Describe(WriteSettings(c.Path, TSettings{})), c.Expected);
  }
  struct stat st{};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(folder.Read("file"), "keep");
  // No "none" entry either: a missing parent folder is reported, not created.
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"dir.dat", "fifo.dat", "file", "loop.dat"}));
}

TEST(SettingsWrite, DeviceThatRefusesDataIsAWriteFailure) {
  TScratchFolder folder;
  const std::string link = folder.Path(FileName);
  // /dev/full opens normally and refuses each write with ENOSPC, which reaches the write failure
  // without a create failure.
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_EQ(Describe(WriteSettings(link, TSettings{})), WriteFailedWith(ENOSPC));
  struct stat st{};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  // The link's target must still be the character device; replacing the target with a new file
  // would have turned it into a regular one.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SettingsWrite, ReadOnlyFileSystem) {
  TScratchFolder folder;
  folder.Write(FileName, DefaultFile);
  // The namespace must come before the mount change, which then stays with the child; the parent
  // can still read the folder afterwards. An existing file and a new name are both tried, and both
  // must fail at opening.
  const TChildOutcome outcome = RunInChild([&] {
    EnterPrivateMountNamespace();
    MakeReadOnly(folder.Path());
    return Describe(WriteSettings(folder.Path(FileName), Custom())) + " / " +
           Describe(WriteSettings(folder.Path("new.dat"), Custom()));
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, CreateFailedWith(EROFS) + " / " + CreateFailedWith(EROFS));
  EXPECT_EQ(folder.Read(FileName), DefaultFile);
  EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{FileName});
}

TEST(SettingsWrite, FullFileSystemKeepsTheOldFile) {
  TScratchFolder folder;
  const TChildOutcome outcome = RunInChild([&] {
    EnterPrivateMountNamespace();
    MountTmpfs(folder.Path(), FullFileSystemBytes);
    const std::string path = folder.Path(FileName);
    // The order matters: the old file must be written while there is room, and only then is the
    // space used up for the second write.
    const std::string before = Describe(WriteSettings(path, TSettings{}));
    FillUp(folder.Path(), "filler");
    const std::string during = Describe(WriteSettings(path, Custom()));
    std::string names;
    // The names and the content are collected inside the child, because the parent does not see
    // its tmpfs. Each name is followed by a comma, hence the one that ends the expected text.
    for (const std::string &name : Entries(folder.Path())) names += name + ",";
    return before + " / " + during + " / " + ReadText(path) + " / " + names;
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report,
            Written + " / " + WriteFailedWith(ENOSPC) + " / " + DefaultFile + " / " + FileName + ",filler,");
}

TEST(SettingsWrite, UnprivilegedUser) {
  TScratchFolder folder;  // owned by root, open to read for everyone
  const std::string rootsFile = folder.Write(FileName, DefaultFile);
  const std::string ownFile = folder.Write("own.dat", DefaultFile);
  // Giving the file away needs root. It makes this the one target the child may write, while the
  // folder itself stays closed to new names.
  ASSERT_EQ(chown(ownFile.c_str(), NobodyId, NobodyId), 0);

  const TChildOutcome outcome = RunInChild([&] {
    BecomeNobody();
    return Describe(WriteSettings(rootsFile, Custom())) + " / " +
           Describe(WriteSettings(folder.Path("new.dat"), Custom())) + " / " +
           Describe(WriteSettings(ownFile, Custom()));
  });
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  // The file it owns is rewritten in place, as the folder takes no new entries.
  EXPECT_EQ(outcome.Report, CreateFailedWith(EACCES) + " / " + CreateFailedWith(EACCES) + " / " + Written);
  EXPECT_EQ(folder.Read(FileName), DefaultFile);
  EXPECT_EQ(folder.Read("own.dat"), FormatSettings(Custom()));
  // Neither new.dat nor a temporary file may remain after the refused writes.
  EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{FileName, "own.dat"}));
}

}  // namespace
