// The file library: reading regular files only, the staged write, the safe
// replace with its in-place cases, the copy, and the working folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/Files.h"
#include "tests/files/FileFailure.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh temporary folder, so Entries() shows exactly what the test and the
// library left there. Write() and Read() go through standard streams instead of the library, so
// that a mistake in the library cannot hide itself in the checks.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the six X's in place, hence the writable string. If it fails, Folder
    // stays empty, the test body is skipped and TearDown() finds nothing to remove.
    std::string pattern = (fs::temp_directory_path() / "chromulet-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Folder = pattern;
  }
  void TearDown() override {
    // With an error code given, a failed clean-up is passed over instead of being thrown out of
    // the tear-down.
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
  }

  std::string Path(const std::string &name) const { return (Folder / name).string(); }
  std::string Write(const std::string &name, const std::string &content) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // content is on file before the path is returned. An older file of that name is truncated.
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  // A file that cannot be opened reads as an empty string, so a comparison with "" would not tell
  // a missing file from an empty one.
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names starting with a dot are listed too, which is how a staged file shows up here. Sorting is
  // needed because a directory is iterated in no particular order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path Folder;
};

TEST_F(Files, ReadingRefusesWhatIsNoRegularFile) {
  Write("file.txt", "content");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  fs::create_symlink("nowhere", Folder / "dangling");
  fs::create_symlink("file.txt", Folder / "link");
  struct TCase {
    std::string Path;
    std::string Failure;
  } const cases[] = {
      {Path("file.txt"), "none"},
      {Path("link"), "none"},
      {Path("missing"), "open ENOENT"},
      {Path("dangling"), "open ENOENT"},
      {Path("file.txt/inside"), "open ENOTDIR"},
      {Folder.string(), "open EISDIR"},
      // No writer ever comes: a reader that opened the pipe would wait for one.
      {Path("pipe"), "open not-regular"},
      {"/dev/zero", "open not-regular"},
  };
  // Both ways in, the whole read and the open file object, must give the same verdict. Links are
  // judged by what they lead to: "link" reads as file.txt, while "dangling" counts as missing.
  for (const auto &c : cases) {
    EXPECT_EQ(FailureOf([&] { ReadRegularFile(c.Path, 1024); }), c.Failure) << c.Path;
    EXPECT_EQ(FailureOf([&] { TReadableFile file(c.Path); }), c.Failure) << c.Path;
  }
  EXPECT_EQ(ReadRegularTextFile(Path("link"), 1024), "content");
}

TEST_F(Files, ReadingKeepsToItsLimit) {
  const std::string exact(4096, 'x');
  Write("exact", exact);
  Write("over", exact + "y");
  Write("empty", "");
  // The limit is inclusive: 4096 bytes pass a limit of 4096, and 4097 are refused with EFBIG
  // instead of being cut to fit. By the same rule an empty file passes a limit of 0.
  EXPECT_EQ(ReadRegularTextFile(Path("exact"), exact.size()), exact);
  EXPECT_EQ(FailureOf([&] { ReadRegularFile(Path("over"), exact.size()); }), "open EFBIG");
  EXPECT_TRUE(ReadRegularFile(Path("empty"), 0).empty());
}

// A file that grows while it is read is never taken past the limit: the
// buffer is sized from the length at opening and grown only to the limit.
TEST_F(Files, FileGrowingWhileReadIsRefusedAtTheLimit) {
  const std::string path = Write("growing", "start");
  TReadableFile file(path);
  // Appended after the file was opened, through a stream of its own. Reading goes on to the real
  // end, 5 + 100 = 105 bytes, while Size() keeps the 5 bytes seen at opening.
  std::ofstream(path, std::ios::app) << std::string(100, 'z');
  char buffer[256];
  size_t total = 0;
  while (const size_t got = file.ReadSome(buffer, sizeof buffer)) total += got;
  EXPECT_EQ(total, 105u);
  EXPECT_EQ(file.Size(), 5u);
  EXPECT_EQ(FailureOf([&] { ReadRegularFile(path, 50); }), "open EFBIG");
}

// A volatile sig_atomic_t is a type the language lets a signal handler write while the interrupted
// code reads it later.
volatile sig_atomic_t SignalsSeen = 0;
void CountSignal(int) { SignalsSeen = SignalsSeen + 1; }

// Signals arriving all the time, without automatic restarts, neither cut a
// read nor a staged write short.
TEST_F(Files, SignalsDoNotCutReadsOrWritesShort) {
  // The flags stay zero, so SA_RESTART is off: a system call interrupted by the signal may return
  // EINTR or a short count, and the library has to carry on by itself.
  struct sigaction action{};
  action.sa_handler = CountSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous{};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  const itimerval storm{{0, 50}, {0, 50}};
  // The handler must be in place before the timer starts, since an unhandled SIGALRM ends the
  // process. The timer fires after 50 microseconds and every 50 from then on.
  ASSERT_EQ(setitimer(ITIMER_REAL, &storm, nullptr), 0);

  std::string content(4 << 20, '\0');
  // Multiplying by 131 alone would repeat every 256 bytes; the second term shifts the pattern by
  // one every 4099 bytes, so a lost or doubled block shows up in the comparison. Byte 2, for
  // instance, is 262, cut to 6.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + i / 4099);
  // The first round creates the file and the second replaces it, each time in four writes of 1
  // MiB.
  for (int round = 0; round < 2; ++round) {
    {
      TStagedFile staged(Path("big"));
      for (size_t at = 0; at < content.size(); at += 1 << 20)
        staged.Write(std::string_view(content).substr(at, 1 << 20));
      staged.Commit();
    }
    EXPECT_EQ(ReadRegularTextFile(Path("big"), content.size()), content);
  }

  const itimerval off{};
  // The timer stops before the old handler returns, or a late signal could meet the default action
  // and end the test program.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  // Without this check the test would also pass if no signal had ever arrived.
  EXPECT_GT(SignalsSeen, 0);
}

TEST_F(Files, StagedFileAppearsOnlyWhenCommitted) {
  Write("picture", "old");
  {
    // This object goes out of scope without Commit(), so its destructor has to remove the staged
    // file and leave the old picture alone.
    TStagedFile staged(Path("picture"));
    staged.Write("new ");
    staged.Write("content");
    EXPECT_EQ(Read(Path("picture")), "old");
    EXPECT_EQ(Entries().size(), 2u);  // the staged file beside it
  }
  EXPECT_EQ(Read(Path("picture")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture"});

  {
    // A staged file's name tells the file it stands in for.
    TStagedFile staged(Path("picture"));
    std::vector<std::string> targets;
    // The plain name "picture" yields no target and is skipped, so exactly one entry, the staged
    // one, must lead back to it.
    for (const std::string &name : Entries())
      if (const std::optional<std::string> target = StagedFileTarget(name)) targets.push_back(*target);
    EXPECT_EQ(targets, std::vector<std::string>{"picture"});
  }
  // Each of these falls short of a staged name in some way: no leading dot, a number left out, a
  // letter in place of a number, or no target name before ".new-".
  for (const char *name : {"picture", ".picture", ".picture.new-", ".picture.new-1", ".picture.new-1-",
                           ".picture.new-x-1", "picture.new-1-2", ".new-1-2"})
    EXPECT_FALSE(StagedFileTarget(name)) << name;

  // What was written before the move belongs to the new owner: Commit() on the second object
  // publishes the bytes the first one took.
  TStagedFile first(Path("picture"));
  first.Write("new content");
  TStagedFile moved(std::move(first));  // the moved-from object drops nothing
  moved.Commit();
  EXPECT_EQ(Read(Path("picture")), "new content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture"});

  fs::create_directory(Folder / "folder");
  // Unsuitable targets are refused by the constructor, before a byte is written. A trailing slash
  // names the folder itself and so gives EISDIR as well.
  EXPECT_EQ(FailureOf([&] { TStagedFile staged(Path("folder")); }), "create EISDIR");
  EXPECT_EQ(FailureOf([&] { TStagedFile staged(Path("none/picture")); }), "create ENOENT");
  EXPECT_EQ(FailureOf([&] { TStagedFile staged(Path("folder/")); }), "create EISDIR");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { TStagedFile staged(Path("pipe")); }), "create not-regular");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Folder / "pipe")));
}

// Lines appended one whole line each: the offsets given are where each line
// begins, a torn last line gets a '\n' first so that it stays a line of its
// own, and what is no regular file is refused untouched.
TEST_F(Files, AppendedLinesStandOnTheirOwn) {
  EXPECT_EQ(AppendLine(Path("log"), "first\n"), 0u);
  // "first\n" takes bytes 0 to 5, so the second line begins at 6.
  EXPECT_EQ(AppendLine(Path("log"), "second\n"), 6u);
  EXPECT_EQ(Read(Path("log")), "first\nsecond\n");
  struct stat made{};
  ASSERT_EQ(stat(Path("log").c_str(), &made), 0);
  // A file that the append creates is readable and writable by its owner alone.
  EXPECT_EQ(made.st_mode & 0777, 0600u);

  Write("torn", "whole\ncut sho");
  // The torn file holds 6 + 7 = 13 bytes. The added '\n' becomes byte 13, and the offset returned
  // is that of the line itself, 14, not of the newline put before it.
  EXPECT_EQ(AppendLine(Path("torn"), "next\n"), 14u);
  EXPECT_EQ(Read(Path("torn")), "whole\ncut sho\nnext\n");
  Write("empty", "");
  // An empty file has no torn last line, so nothing is put in front and the offset is 0.
  EXPECT_EQ(AppendLine(Path("empty"), "only\n"), 0u);
  EXPECT_EQ(Read(Path("empty")), "only\n");

  fs::create_directory(Folder / "folder");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { AppendLine(Path("folder"), "x\n"); }), "create EISDIR");
  EXPECT_EQ(FailureOf([&] { AppendLine(Path("pipe"), "x\n"); }), "create not-regular");
  EXPECT_EQ(FailureOf([&] { AppendLine("/dev/null", "x\n"); }), "create not-regular");
  EXPECT_EQ(FailureOf([&] { AppendLine(Path("none/log"), "x\n"); }), "create ENOENT");
  // The refused calls left no entry behind, and the missing folder "none" was not created to hold
  // the log.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"empty", "folder", "log", "pipe", "torn"}));
}

TEST_F(Files, RangesAreReadAsFarAsTheFileGoes) {
  Write("text", "0123456789");
  struct TCase {
    uint64_t Offset;
    size_t Length;
    std::string Bytes;
  } const cases[] = {
      {0, 10, "0123456789"},       {3, 4, "3456"},      {8, 5, "89"}, {10, 1, ""}, {11, 3, ""}, {4, 0, ""},
      {0, SIZE_MAX, "0123456789"}, {UINT64_MAX, 5, ""},
  };
  // Offset 8 with length 5 finds two bytes and gives "89"; starting at or past the end gives
  // nothing and is no error. The extreme cases guard the arithmetic: UINT64_MAX + 5 would wrap
  // round to 4, and SIZE_MAX bytes cannot be set aside up front.
  for (const auto &c : cases)
    EXPECT_EQ(ReadFileRange(Path("text"), c.Offset, c.Length), c.Bytes) << c.Offset << "+" << c.Length;
  EXPECT_EQ(FailureOf([&] { ReadFileRange(Path("missing"), 0, 1); }), "open ENOENT");
  EXPECT_EQ(FailureOf([&] { ReadFileRange("/dev/zero", 0, 1); }), "open not-regular");

  // Reading at an offset leaves the reading position where it was.
  TReadableFile file(Path("text"));
  char some[3] = {};
  ASSERT_EQ(file.ReadSome(some, 2), 2u);
  ASSERT_EQ(file.ReadSomeAt(7, some, 3), 3u);
  EXPECT_EQ(std::string(some, 3), "789");
  // The first read took "01" and left the position at 2, so '2' comes next; had the read at offset
  // 7 moved it, nothing would be left to read.
  ASSERT_EQ(file.ReadSome(some, 1), 1u);
  EXPECT_EQ(some[0], '2');
}

// One process holds the lock; another learns which. It goes with the
// process, however it ends.
TEST_F(Files, LockIsHeldByOneProcess) {
  int holder = 0;
  TFileLock mine = TryLockFile(Path("lock"), holder);
  EXPECT_TRUE(mine.Held());
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int theirs = 0;
    const TFileLock lock = TryLockFile(Path("lock"), theirs);
    // -1 stands for a lock wrongly obtained. It can never equal the parent's process id, so the
    // comparison below fails in that case.
    const int told = lock.Held() ? -1 : theirs;
    // _exit() ends the child here, without running the exit handlers or flushing the output
    // buffers it inherited, and keeps it from going on with the parent's test.
    _exit(write(pipeEnds[1], &told, sizeof told) == sizeof told ? 0 : 1);
  }
  int told = 0;
  ASSERT_EQ(read(pipeEnds[0], &told, sizeof told), static_cast<ssize_t>(sizeof told));
  EXPECT_EQ(told, getpid()) << "the other process learns who holds it";
  waitpid(child, nullptr, 0);

  // Assigning an empty lock lets go of the held one, so that the next child can take it.
  mine = TFileLock();
  const pid_t taker = fork();
  ASSERT_GE(taker, 0);
  if (taker == 0) {
    int theirs = 0;
    const TFileLock lock = TryLockFile(Path("lock"), theirs);
    const char held = lock.Held() ? 1 : 0;
    if (write(pipeEnds[1], &held, 1) != 1) _exit(1);
    pause();  // holds it until killed
    _exit(0);
  }
  char held = 0;
  // This read blocks until the second child has made its attempt, so the parent's own try below
  // cannot come too early.
  ASSERT_EQ(read(pipeEnds[0], &held, 1), 1);
  EXPECT_EQ(held, 1) << "a lock let go is free";
  EXPECT_FALSE(TryLockFile(Path("lock"), holder).Held());
  EXPECT_EQ(holder, taker);
  kill(taker, SIGKILL);
  // SIGKILL leaves the holder no chance to clean up. Waiting for it first makes sure that the
  // process is gone before the lock is tried again.
  waitpid(taker, nullptr, 0);
  EXPECT_TRUE(TryLockFile(Path("lock"), holder).Held()) << "a killed holder holds nothing";
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(FailureOf([&] { TryLockFile(Path("none/lock"), holder); }), "create ENOENT");
}

TEST_F(Files, EntryKindsFollowLinks) {
  Write("file", "x");
  fs::create_directory(Folder / "folder");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  fs::create_symlink("file", Folder / "link");
  fs::create_symlink("folder", Folder / "folder-link");
  fs::create_symlink("nowhere", Folder / "dangling");
  const struct {
    std::string Path;
    TEntryKind Kind;
  } cases[] = {
      {Path("file"), TEntryKind::RegularFile},    {Path("link"), TEntryKind::RegularFile},
      {Path("folder"), TEntryKind::Folder},       {Path("folder-link"), TEntryKind::Folder},
      {Path("pipe"), TEntryKind::Special},        {"/dev/null", TEntryKind::Special},
      {Path("missing"), TEntryKind::Missing},     {Path("dangling"), TEntryKind::Missing},
      {Path("file/inside"), TEntryKind::Missing},
  };
  // Kinds are those of the link's target, so a dangling link is Missing here although
  // EntryExists() finds it. A path leading through a regular file is Missing too, not an error.
  for (const auto &c : cases) EXPECT_EQ(EntryKind(c.Path), c.Kind) << c.Path;
}

// An output file is staged and appears whole at Commit(); a device is written
// in place instead of being replaced by a plain file.
TEST_F(Files, OutputFilesAreStagedOrWrittenInPlace) {
  Write("picture", "old");
  {
    TOutputFile dropped(Path("picture"));
    dropped.Write("never");
  }
  EXPECT_EQ(Read(Path("picture")), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture"});

  TOutputFile output(Path("picture"));
  output.Write("new ");
  output.Write("content");
  EXPECT_EQ(Read(Path("picture")), "old");
  output.Commit();
  EXPECT_EQ(Read(Path("picture")), "new content");
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture"});

  fs::create_symlink("/dev/null", Folder / "null");
  TOutputFile device(Path("null"));
  device.Write("discarded");
  device.Commit();
  // Had the output been staged and renamed over its target, a plain file would now stand where the
  // link was. Both the link and the device behind it must survive.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder / "null")));
  EXPECT_TRUE(fs::is_character_file(fs::status("/dev/null")));

  fs::create_symlink("/dev/full", Folder / "full");
  TOutputFile full(Path("full"));
  full.Write("too much");
  // Write() reports nothing for these few bytes; the device's refusal comes out at Commit(). A
  // caller knows that the output has arrived only once Commit() has returned.
  EXPECT_EQ(FailureOf([&] { full.Commit(); }), "write ENOSPC");
  EXPECT_EQ(FailureOf([&] { TOutputFile folder(Folder.string()); }), "create EISDIR");
}

TEST_F(Files, ReplacingKeepsLinksModesAndNoLeftovers) {
  // Longer than the new text, so that old bytes left behind it would show. The mode 0640 set next
  // must carry over to the replaced file.
  Write("target", "old content that is longer");
  fs::permissions(Folder / "target", fs::perms(0640));
  fs::create_symlink("target", Folder / "link");
  ReplaceFileContents(Path("link"), "new");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Folder / "link")));
  EXPECT_EQ(Read(Path("target")), "new");
  EXPECT_EQ(fs::status(Folder / "target").permissions(), fs::perms(0640));
  ReplaceFileContents(Path("fresh"), "made");
  EXPECT_EQ(Read(Path("fresh")), "made");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh", "link", "target"}));
}

TEST_F(Files, WhatCannotBeReplacedIsRefusedOrWrittenInPlace) {
  Write("file", "x");
  fs::create_directory(Folder / "folder");
  fs::create_symlink("/dev/full", Folder / "full");
  // A link to itself can never be resolved, which gives ELOOP.
  fs::create_symlink("loop", Folder / "loop");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  struct TCase {
    std::string Path;
    std::string Failure;
  } const cases[] = {
      {Path("file/inside"), "create ENOTDIR"},
      {Path("none/inside"), "create ENOENT"},
      {Path("folder"), "create EISDIR"},
      {Path("loop"), "create ELOOP"},
      {"", "create ENOENT"},
      // Written in place, and the device takes nothing.
      {Path("full"), "write ENOSPC"},
      // No reader: refused at once rather than waited on.
      {Path("pipe"), "create ENXIO"},
  };
  const std::vector<std::string> before = Entries();
  for (const auto &c : cases)
    EXPECT_EQ(FailureOf([&] { ReplaceFileContents(c.Path, "bytes"); }), c.Failure) << c.Path;
  // None of the refusals may leave a staged file behind, nor create, remove or rename an entry.
  EXPECT_EQ(Entries(), before);
  EXPECT_EQ(Read(Path("file")), "x");
}

TEST_F(Files, CopyAndWritableAndExistence) {
  Write("source", std::string(200000, 's'));
  CopyFile(Path("source"), Path("copy"));
  EXPECT_EQ(Read(Path("copy")), Read(Path("source")));
  // The missing source is found out before the destination is touched: the earlier copy is still
  // whole afterwards.
  EXPECT_EQ(FailureOf([&] { CopyFile(Path("missing"), Path("copy")); }), "open ENOENT");
  EXPECT_EQ(Read(Path("copy")), Read(Path("source")));

  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  fs::create_symlink("nowhere", Folder / "dangling");
  EXPECT_TRUE(CanOpenForWriting(Path("copy")));
  EXPECT_FALSE(CanOpenForWriting(Path("pipe")));  // no reader
  // Asking must not create the file; the check further down that "missing" does not exist would
  // catch that.
  EXPECT_FALSE(CanOpenForWriting(Path("missing")));
  EXPECT_FALSE(CanOpenForWriting(Folder.string()));

  // EntryExists() looks at the entry itself, so a link leading nowhere counts as existing.
  for (const char *name : {"copy", "pipe", "dangling"}) EXPECT_TRUE(EntryExists(Path(name))) << name;
  EXPECT_TRUE(EntryExists(Folder.string()));
  EXPECT_FALSE(EntryExists(Path("missing")));
  EXPECT_FALSE(EntryExists(Path("copy/inside")));
}

// A memory file has its size in zeros, closes on exec, and what one mapping
// writes another mapping of it reads, as a compositor reads a client's
// buffer; a size the system cannot give is refused as a creation.
TEST_F(Files, MemoryFilesAreSharedZeroedMemory) {
  // 12388 bytes, on purpose no multiple of the page size: the file must have the exact length
  // asked for, not one rounded up to whole pages.
  constexpr size_t Bytes = 3 * 4096 + 100;
  const TFileDescriptor file = MakeMemoryFile("chromulet-test", Bytes);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(lseek(file.Get(), 0, SEEK_END), static_cast<off_t>(Bytes));
  EXPECT_NE(fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, 0);
  // The kernel shows such a file as "/memfd:" and its name, with a suffix after it, so only the
  // beginning is compared.
  EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(file.Get()))
                .string()
                .rfind("/memfd:chromulet-test", 0),
            0u);

  // Both mappings are MAP_SHARED; with a private one, writes would stay in that mapping's own copy
  // of the page.
  void *writer = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
  void *reader = mmap(nullptr, Bytes, PROT_READ, MAP_SHARED, file.Get(), 0);
  ASSERT_NE(writer, MAP_FAILED);
  ASSERT_NE(reader, MAP_FAILED);
  const auto *seen = static_cast<const unsigned char *>(reader);
  EXPECT_TRUE(std::all_of(seen, seen + Bytes, [](unsigned char b) { return b == 0; }));
  // Fills bytes 12378 to 12387, the last ten; byte 12377 just before them must still read zero
  // through the other mapping.
  std::memset(static_cast<char *>(writer) + Bytes - 10, 0x5a, 10);
  EXPECT_EQ(seen[Bytes - 11], 0);
  EXPECT_EQ(seen[Bytes - 1], 0x5a);
  munmap(writer, Bytes);
  munmap(reader, Bytes);

  try {
    // A size of 2^64 - 1 does not fit the signed file offset. The exception is caught by hand here
    // because FailureOf() would not show its path, which for a memory file is "memory:" and the
    // name.
    MakeMemoryFile("chromulet-test", UINT64_MAX);
    ADD_FAILURE() << "a memory file of 2^64 - 1 bytes was made";
  } catch (const TFileError &e) {
    EXPECT_EQ(e.Operation(), TFileOperation::Create);
    EXPECT_EQ(e.Path(), "memory:chromulet-test");
    EXPECT_EQ(e.Error(), EFBIG);
  }
}

// The folder named holds this very test program.
TEST_F(Files, ProgramFolderHoldsTheRunningProgram) {
  const std::optional<std::string> folder = ProgramFolder();
  ASSERT_TRUE(folder.has_value());
  EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
  // equivalent() compares the files themselves, not their names, so it does not matter by which
  // path the program was started.
  EXPECT_TRUE(fs::equivalent(*folder + "/" + program_invocation_short_name, "/proc/self/exe")) << *folder;
}

// A working folder removed while the process is in it has no name any more.
TEST_F(Files, CurrentFolderIsNothingOnceRemoved) {
  ASSERT_EQ(CurrentFolder(), fs::current_path().string());
  fs::create_directory(Folder / "gone");
  // The working folder belongs to the whole process, so a child gives up its own and the other
  // tests keep theirs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Linux lets an empty folder be removed while a process is in it; from then on the system can
    // no longer name that process's working folder.
    if (chdir(Path("gone").c_str()) != 0 || rmdir(Path("gone").c_str()) != 0) _exit(2);
    _exit(CurrentFolder().has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a removed folder still had a name; 2: set-up failed";
}

}  // namespace
