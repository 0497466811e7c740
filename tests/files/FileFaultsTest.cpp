// The file library where the system refuses it for real: a full disk, a
// read-only file system, and an unprivileged user facing another's files.
// Each case runs in a child process with a mount namespace of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "files/Files.h"
#include "tests/common/SystemFaults.h"
#include "tests/files/FileFailure.h"

namespace {

using namespace systemfaults;

constexpr uint64_t SmallDisk = 64 * 1024;

void ExpectReport(const TChildOutcome &outcome, const std::string &expected) {
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, expected);
}

TEST(FileFaults, FullDiskKeepsTheOldFileAndLeavesNothingBehind) {
  TScratchFolder scratch;
  ExpectReport(RunInChild([&] {
                 EnterPrivateMountNamespace();
                 MountTmpfs(scratch.Path(), SmallDisk);
                 WriteText(scratch.Path("file"), "old");
                 FillUp(scratch.Path(), "filler");
                 const std::string before = Snapshot(scratch.Path());
                 const std::string big(SmallDisk, 'n');
                 std::string report = FailureOf([&] { ReplaceFileContents(scratch.Path("file"), big); });
                 report += ", " + FailureOf([&] {
                             TStagedFile staged(scratch.Path("new"));
                             staged.Write(big);
                             staged.Commit();
                           });
                 report += Snapshot(scratch.Path()) == before ? ", unchanged" : ", changed";
                 return report;
               }),
               "write ENOSPC, write ENOSPC, unchanged");
}

// A line that does not fit goes in part way and is cut off again: the file
// holds exactly what it held, and a file the append made is gone again.
TEST(FileFaults, AppendOnAFullDiskLeavesTheFileAsItWas) {
  TScratchFolder scratch;
  ExpectReport(RunInChild([&] {
                 EnterPrivateMountNamespace();
                 MountTmpfs(scratch.Path(), SmallDisk);
                 WriteText(scratch.Path("log"), "kept\n");
                 FillUp(scratch.Path(), "filler");
                 const std::string before = Snapshot(scratch.Path());
                 // Longer than the room left in the file's last page, which a full tmpfs still has.
                 const std::string line(3 * 4096, 'n');
                 std::string report = FailureOf([&] { AppendLine(scratch.Path("log"), line + "\n"); });
                 report += ", " + FailureOf([&] { AppendLine(scratch.Path("new"), line + "\n"); });
                 report += Snapshot(scratch.Path()) == before ? ", unchanged" : ", changed";
                 RemoveFile(scratch.Path("filler"));
                 report += ", " + FailureOf([&] { AppendLine(scratch.Path("log"), "more\n"); });
                 return report + ", " + ReadText(scratch.Path("log"));
               }),
               "write ENOSPC, write ENOSPC, unchanged, none, kept\nmore\n");
}

TEST(FileFaults, ReadOnlyFileSystemRefusesBeforeTouchingAnything) {
  TScratchFolder scratch;
  ExpectReport(RunInChild([&] {
                 WriteText(scratch.Path("file"), "old");
                 EnterPrivateMountNamespace();
                 MakeReadOnly(scratch.Path());
                 std::string report = FailureOf([&] { ReplaceFileContents(scratch.Path("file"), "new"); });
                 report += ", " + FailureOf([&] { TStagedFile staged(scratch.Path("new")); });
                 report += ", " + FailureOf([&] { AppendLine(scratch.Path("file"), "new\n"); });
                 report += ", " + ReadText(scratch.Path("file"));
                 report += CanOpenForWriting(scratch.Path("file")) ? ", writable" : ", not writable";
                 return report;
               }),
               "create EROFS, create EROFS, create EROFS, old, not writable");
}

// A file the user may write in a folder the user may not: rewritten in place
// where that is asked for, refused otherwise. Another user's unreadable file
// cannot be read or copied, and what lies in a folder the user cannot search
// cannot be told apart.
TEST(FileFaults, UnprivilegedUserAndAnotherUsersFiles) {
  TScratchFolder scratch;
  WriteText(scratch.Path("mine"), "old content");
  WriteText(scratch.Path("secret"), "private");
  ASSERT_EQ(chmod(scratch.Path("mine").c_str(), 0666), 0);
  ASSERT_EQ(chmod(scratch.Path("secret").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(scratch.Path("closed").c_str(), 0700), 0);
  WriteText(scratch.Path("closed/inside"), "hidden");
  ExpectReport(
      RunInChild([&] {
        BecomeNobody();
        std::string report =
            FailureOf([&] { ReplaceFileContents(scratch.Path("mine"), "refused", TLockedFolder::Refuse); });
        report += ", " + FailureOf([&] {
                    ReplaceFileContents(scratch.Path("mine"), "new", TLockedFolder::RewriteInPlace);
                  });
        report += ", " + ReadText(scratch.Path("mine"));
        report += ", " + FailureOf([&] { ReadRegularFile(scratch.Path("secret"), 100); });
        report += ", " + FailureOf([&] { CopyFile(scratch.Path("secret"), "/tmp/never"); });
        report += EntryExists(scratch.Path("secret")) ? ", exists" : ", absent";
        report += EntryKind(scratch.Path("closed/inside")) == TEntryKind::Unknown ? ", unknown" : ", known";
        return report;
      }),
      "create EACCES, none, new, open EACCES, open EACCES, exists, unknown");
}

}  // namespace
