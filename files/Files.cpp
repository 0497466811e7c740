// The file interface on POSIX.

#include "files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

// Wraps POSIX file calls and raises their failures as TFileError with the operation, path and
// error number. Whole-file reads, range reads and copies share TReadableFile. TStagedFile handles
// replacement: its constructor resolves links and creates a hidden file beside the target, Write()
// fills it, and Commit() syncs it, renames it over the target and syncs the folder.
// ReplaceFileContents, TOutputFile and CopyFile build on that sequence; the first two write
// devices and pipes in place instead. The helpers report through errno, so it must be read before
// any cleanup call that could change it.
constexpr int MaxLinkHops = 40;
constexpr int MaxTemporaryNameTries = 100;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask
constexpr mode_t PrivateFolderMode = 0700;
// Covers the set-user-ID, set-group-ID and sticky bits as well as the nine rwx bits, and masks off
// the file type that st_mode also holds.
constexpr mode_t PermissionBits = 07777;
constexpr size_t CopyChunkBytes = 64 * 1024;
// O_NONBLOCK keeps open() from waiting for a writer if a pipe takes the file's place after the
// first check in TReadableFile; O_NOCTTY keeps a terminal from becoming the controlling one.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Takes the error number by value, so the caller picks the moment errno is read. Where cleanup
// comes first, the caller saves errno in a local and passes that.
[[noreturn]] void Fail(TFileOperation operation, const std::string &path, int error) {
  throw TFileError(operation, path, error);
}

const char *Verb(TFileOperation operation) {
  switch (operation) {
    case TFileOperation::Open:
      return "Cannot open";
    case TFileOperation::Read:
      return "Cannot read";
    case TFileOperation::Create:
      return "Cannot create file";
    case TFileOperation::Write:
      return "Cannot write";
  }
  return "Cannot use";
}

// Works on the text alone: "a/b" gives "a", "b" gives "." and "/b" gives "/". The result can be
// followed by "/" and a name to reach a sibling of the path.
std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the entry that is really written, so that a link
// stays a link. The result need not exist. Returns false (errno set) on a loop.
bool ResolveLinks(const std::string &path, std::string &target) {
  target = path;
  // Each pass follows one link, and the pass after the last link sees that the entry is no link. A
  // chain of 39 links therefore resolves, while 40 links use up the passes and give ELOOP.
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat entry{};
    if (lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
    if (length <= 0) return true;  // let the writing steps report the problem
    const std::string linkText(link, static_cast<size_t>(length));
    // A relative link counts from the folder that holds the link, not from the working folder:
    // "d/l" pointing to "x" becomes "d/x".
    target = linkText.front() == '/' ? linkText : FolderOf(target) + "/" + linkText;
  }
  errno = ELOOP;
  return false;
}

// Writes everything; false with errno set on a failure (EIO when the system
// took nothing and named no reason).
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before any byte is taken is no failure. A short write isn't one
    // either: `done` moves on by what was taken and the loop offers the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes into an entry just opened for writing and closes it; used where the
// file cannot be replaced. A regular file's old content is overwritten and
// then cut to the new length rather than truncated first.
void WriteInPlace(TFileDescriptor file, const std::string &path, std::string_view bytes, bool regular) {
  // Cleared so that a failure that sets no errno shows as 0 below and is reported as EIO rather
  // than as a stale number.
  errno = 0;
  bool ok = WriteAll(file.Get(), bytes);
  if (ok && regular)
    ok = ftruncate(file.Get(), static_cast<off_t>(bytes.size())) == 0 && fsync(file.Get()) == 0;
  // Saved before Close(), which may set errno itself. The write's error then takes precedence over
  // the one from closing.
  const int error = errno;
  const int closeError = file.Close();
  if (!ok) Fail(TFileOperation::Write, path, error == 0 ? EIO : error);
  if (closeError != 0) Fail(TFileOperation::Write, path, closeError);
}

constexpr char StagedMark[] = ".new-";

// Creates a new, empty file beside the target with a name of its own:
// ".NAME.new-PID-N".
TFileDescriptor CreateTemporary(const std::string &target, std::string &temporaryPath) {
  // The process id separates processes and the counter separates calls within one. A leftover file
  // with the same name still gives EEXIST, and the loop then tries the next number.
  static std::atomic<unsigned> counter{0};  // several threads may stage files at once
  const std::string stem = FolderOf(target) + "/." + NameOf(target) + StagedMark + std::to_string(getpid());
  for (int attempt = 0; attempt < MaxTemporaryNameTries; ++attempt) {
    temporaryPath = stem + "-" + std::to_string(counter++);
    // O_EXCL makes the call fail on an existing entry, a link included, so a file that belongs to
    // someone else is never opened or emptied here.
    TFileDescriptor file(
        open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode));
    // An error other than EEXIST would not go away with another name, so the unopened descriptor
    // is returned at once, with errno left for the caller.
    if (file.IsOpen() || errno != EEXIST) return file;
  }
  return TFileDescriptor();
}

// Gives the new file the permissions and owner of the one it replaces.
void CopyAttributes(int fd, const struct stat &old) {
  (void)fchmod(fd, old.st_mode & PermissionBits);
  if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // The file keeps the writer's owner; it is still readable by it.
  }
}

// A rename or a new entry is a change to the folder, which syncing the file does not cover. Errors
// are dropped because the file is already in place by the time this runs.
void SyncFolder(const std::string &folder) {
  TFileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) (void)fsync(fd.Get());
}

// Gives 0 for a regular file, so callers can use the result both as the test and as the error
// number to raise.
int TypeError(mode_t mode) {
  if (S_ISDIR(mode)) return EISDIR;
  if (!S_ISREG(mode)) return NotRegularFileError;
  return 0;
}

}  // namespace

// --- Errors -----------------------------------------------------------------

TFileError::TFileError(TFileOperation operation, std::string path, int error)
    : std::runtime_error(std::string(Verb(operation)) + " \"" + path + "\": " + FileErrorText(error)),
      Op(operation),
      FilePath(std::move(path)),
      Code(error) {}

std::string FileErrorText(int error) {
  // This value is not an errno, so it must be caught before strerror(), which has no text of its
  // own for it.
  if (error == NotRegularFileError) return "the entry is not a regular file";
  return std::strerror(error);
}

// --- Descriptors ------------------------------------------------------------

TFileDescriptor::TFileDescriptor(TFileDescriptor &&other) noexcept : Fd(std::exchange(other.Fd, -1)) {}

TFileDescriptor &TFileDescriptor::operator=(TFileDescriptor &&other) noexcept {
  // Without this test, assigning an object to itself would close its descriptor and then keep -1.
  if (this != &other) {
    Close();
    Fd = std::exchange(other.Fd, -1);
  }
  return *this;
}

TFileDescriptor::~TFileDescriptor() { Close(); }

// An object without a descriptor makes no system call here. The errno of a failed open() therefore
// survives moves and destructors of the empty object until the caller reads it.
int TFileDescriptor::Close() {
  if (Fd < 0) return 0;
  // Fd is reset before the result is known, because Linux releases the number even when close()
  // reports an error. A second close could hit a descriptor that another thread has just been
  // given.
  const int result = close(std::exchange(Fd, -1));
  return result == 0 ? 0 : errno;
}

TFileDescriptor MakeMemoryFile(const std::string &name, uint64_t bytes) {
  // The prefix is for error messages; memfd_create() below gets the bare name.
  const std::string shownName = "memory:" + name;
  // A larger value would turn negative in the cast to off_t, so it is refused before the file is
  // made.
  if (bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    Fail(TFileOperation::Create, shownName, EFBIG);
  TFileDescriptor file(memfd_create(name.c_str(), MFD_CLOEXEC));
  if (!file.IsOpen()) Fail(TFileOperation::Create, shownName, errno);
  if (ftruncate(file.Get(), static_cast<off_t>(bytes)) != 0) Fail(TFileOperation::Create, shownName, errno);
  return file;
}

// --- Reading ----------------------------------------------------------------

bool EntryExists(const std::string &path) {
  struct stat entry{};
  return lstat(path.c_str(), &entry) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

TEntryKind EntryKind(const std::string &path) {
  struct stat entry{};
  if (stat(path.c_str(), &entry) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TEntryKind::Missing : TEntryKind::Unknown;
  if (S_ISREG(entry.st_mode)) return TEntryKind::RegularFile;
  if (S_ISDIR(entry.st_mode)) return TEntryKind::Folder;
  return TEntryKind::Special;
}

TReadableFile::TReadableFile(const std::string &path) : Path(path) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) Fail(TFileOperation::Open, path, errno);
  if (const int error = TypeError(info.st_mode); error != 0) Fail(TFileOperation::Open, path, error);
  File = TFileDescriptor(open(path.c_str(), ReadFlags));
  if (!File.IsOpen()) Fail(TFileOperation::Open, path, errno);
  // Examines the entry that was really opened, as the path may have come to name another one since
  // stat(). Size() is taken from this second result as well.
  if (fstat(File.Get(), &info) != 0) Fail(TFileOperation::Open, path, errno);
  if (const int error = TypeError(info.st_mode); error != 0) Fail(TFileOperation::Open, path, error);
  Length = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
}

size_t TReadableFile::ReadSome(void *buffer, size_t size) {
  for (;;) {
    const ssize_t got = read(File.Get(), buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) Fail(TFileOperation::Read, Path, errno);
  }
}

size_t TReadableFile::ReadSomeAt(uint64_t offset, void *buffer, size_t size) {
  // Such an offset cannot be expressed as off_t and lies past the end of any file, so it reads as
  // the end instead of failing.
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  for (;;) {
    const ssize_t got = pread(File.Get(), buffer, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) Fail(TFileOperation::Read, Path, errno);
  }
}

std::vector<uint8_t> ReadRegularFile(const std::string &path, uint64_t maxBytes) {
  TReadableFile file(path);
  if (file.Size() > maxBytes) Fail(TFileOperation::Open, path, EFBIG);
  // Sized from the file's length, with one byte more to notice a file that
  // grew meanwhile; grown only while it keeps filling up.
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()) + 1);
  size_t length = 0;
  for (;;) {
    // A full buffer means the file may have grown. With a size of 100 and maxBytes 150 the buffer
    // starts at 101; once full it becomes min(202, 151) = 151, and filling that too proves the
    // file exceeds the limit.
    if (length == bytes.size()) {
      if (length > maxBytes) Fail(TFileOperation::Open, path, EFBIG);
      bytes.resize(static_cast<size_t>(std::min<uint64_t>(2 * uint64_t{length}, maxBytes + 1)));
    }
    const size_t got = file.ReadSome(bytes.data() + length, bytes.size() - length);
    if (got == 0) break;
    length += got;
  }
  // Needed beside the check in the loop: the end of the file can be met just as the buffer holds
  // maxBytes + 1 bytes.
  if (length > maxBytes) Fail(TFileOperation::Open, path, EFBIG);
  bytes.resize(length);
  return bytes;
}

std::string ReadRegularTextFile(const std::string &path, uint64_t maxBytes) {
  const std::vector<uint8_t> bytes = ReadRegularFile(path, maxBytes);
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadFileRange(const std::string &path, uint64_t offset, size_t length) {
  TReadableFile file(path);
  // Sized from the length the file had when it was opened.
  const uint64_t there = offset < file.Size() ? file.Size() - offset : 0;
  // For a file of 100 bytes, offset 90 and length 50 give a buffer of 10. An offset at or past the
  // end gives an empty one, and the loop below does not run.
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(length, there)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t got = file.ReadSomeAt(offset + done, bytes.data() + done, bytes.size() - done);
    // The file was cut short after it was opened; the resize below drops the part of the buffer
    // that was not filled.
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// --- Writing ----------------------------------------------------------------

TStagedFile::TStagedFile(const std::string &path) : Requested(path) {
  if (path.empty()) Fail(TFileOperation::Create, path, ENOENT);
  if (path.back() == '/') Fail(TFileOperation::Create, path, EISDIR);
  // The rename in Commit() replaces the entry it names, so Target must be the link's end or the
  // link itself would be lost. Errors still name the path as given.
  if (!ResolveLinks(path, Target)) Fail(TFileOperation::Create, path, errno);
  struct stat old{};
  const bool exists = stat(Target.c_str(), &old) == 0;
  // Renaming over a device or a pipe would put a plain file in its place.
  if (exists && !S_ISREG(old.st_mode)) Fail(TFileOperation::Create, path, TypeError(old.st_mode));
  File = CreateTemporary(Target, Temporary);
  if (!File.IsOpen()) Fail(TFileOperation::Create, path, errno);
  if (exists && S_ISREG(old.st_mode)) CopyAttributes(File.Get(), old);
}

// Temporary is emptied explicitly because a moved-from string has no guaranteed content. If it
// kept the name, the destructor of `other` would delete the file this object now owns.
TStagedFile::TStagedFile(TStagedFile &&other) noexcept
    : Requested(std::move(other.Requested)),
      Target(std::move(other.Target)),
      Temporary(std::exchange(other.Temporary, std::string())),
      File(std::move(other.File)) {}

TStagedFile::~TStagedFile() { Drop(); }

void TStagedFile::Drop() noexcept {
  // An empty Temporary marks the object as finished, whether committed, dropped or moved from.
  // That makes a second call harmless and protects a committed file.
  if (Temporary.empty()) return;
  File.Close();
  unlink(Temporary.c_str());
  Temporary.clear();
}

void TStagedFile::Write(std::string_view bytes) {
  if (Temporary.empty()) Fail(TFileOperation::Write, Requested, EBADF);
  if (!WriteAll(File.Get(), bytes)) {
    // Kept across Drop(), whose close and unlink may overwrite errno. After the drop, further
    // Write() or Commit() calls raise EBADF.
    const int error = errno;
    Drop();
    Fail(TFileOperation::Write, Requested, error);
  }
}

void TStagedFile::Commit() {
  if (Temporary.empty()) Fail(TFileOperation::Write, Requested, EBADF);
  // The data must be on disk before the rename. In the other order, a crash could leave the
  // destination's name on a file whose content had not arrived.
  int error = fsync(File.Get()) == 0 ? 0 : errno;
  const int closeError = File.Close();
  if (error == 0) error = closeError;
  if (error == 0 && rename(Temporary.c_str(), Target.c_str()) != 0) error = errno;
  if (error != 0) {
    Drop();
    Fail(TFileOperation::Write, Requested, error);
  }
  // The temporary name no longer exists once renamed, and clearing it tells the destructor that
  // nothing is left to remove.
  Temporary.clear();
  SyncFolder(FolderOf(Target));
}

void ReplaceFileContents(const std::string &path, std::string_view bytes, TLockedFolder lockedFolder) {
  if (path.empty()) Fail(TFileOperation::Create, path, ENOENT);
  if (path.back() == '/') Fail(TFileOperation::Create, path, EISDIR);
  std::string target;
  if (!ResolveLinks(path, target)) Fail(TFileOperation::Create, path, errno);

  // An existing file must open for writing as it is, or it counts as unwritable.
  // Non-blocking, so that a pipe without a reader fails at once.
  struct stat old{};
  // Stays open while the staged file is created, because it is the handle the in-place fallback
  // writes through. Opening it also tests the file's own permissions, which a rename would not
  // check.
  TFileDescriptor existing;
  if (stat(target.c_str(), &old) == 0) {
    existing = TFileDescriptor(open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!existing.IsOpen()) Fail(TFileOperation::Create, path, errno);
    // Passes `regular` as false, since a device or pipe is neither cut to length nor synced.
    if (!S_ISREG(old.st_mode)) return WriteInPlace(std::move(existing), path, bytes, false);
  }

  std::optional<TStagedFile> staged;
  try {
    staged.emplace(path);
  } catch (const TFileError &e) {
    // These two errors say that the folder refuses a new entry. Others, such as a full disk, go to
    // the caller with the old content untouched, even when RewriteInPlace is chosen.
    const bool folderLocked = e.Error() == EACCES || e.Error() == EPERM;
    if (existing.IsOpen() && folderLocked && lockedFolder == TLockedFolder::RewriteInPlace)
      return WriteInPlace(std::move(existing), path, bytes, true);
    throw;
  }
  existing.Close();
  staged->Write(bytes);
  staged->Commit();
}

namespace {

constexpr mode_t PrivateFileMode = 0600;
// O_APPEND places each write at the file's current end. Read access is needed too, because
// EndsLine() looks at the last byte through the same descriptor.
constexpr int AppendFlags = O_RDWR | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Opens a regular file to append to, making it where it is missing; `made`
// tells whether this call made it. What is there and is not a regular file
// is refused before it is opened.
TFileDescriptor OpenForAppending(const std::string &path, bool &made) {
  made = false;
  struct stat info{};
  if (stat(path.c_str(), &info) == 0) {
    if (const int error = TypeError(info.st_mode); error != 0) Fail(TFileOperation::Create, path, error);
  }
  TFileDescriptor file(open(path.c_str(), AppendFlags));
  if (!file.IsOpen() && errno == ENOENT) {
    // O_EXCL ensures that `made` is true only if this very call created the file. AppendLine
    // relies on that when it removes the file after a failed write.
    file = TFileDescriptor(open(path.c_str(), AppendFlags | O_CREAT | O_EXCL, PrivateFileMode));
    made = file.IsOpen();
  }
  if (!file.IsOpen()) Fail(TFileOperation::Create, path, errno);
  if (fstat(file.Get(), &info) != 0) Fail(TFileOperation::Create, path, errno);
  if (const int error = TypeError(info.st_mode); error != 0) Fail(TFileOperation::Create, path, error);
  return file;
}

// Whether the file's last byte ends a line (an empty file counts as ended).
bool EndsLine(int fd, off_t size, const std::string &path) {
  if (size == 0) return true;
  char last = 0;
  for (;;) {
    // pread() leaves the file position alone and reads just the last byte: for a size of 10, the
    // one at offset 9.
    const ssize_t got = pread(fd, &last, 1, size - 1);
    if (got == 1) return last == '\n';
    if (got == 0) return true;  // cut short meanwhile: nothing to end
    if (errno != EINTR) Fail(TFileOperation::Read, path, errno);
  }
}

}  // namespace

uint64_t AppendLine(const std::string &path, std::string_view line) {
  bool made = false;
  TFileDescriptor file = OpenForAppending(path, made);
  struct stat info{};
  if (fstat(file.Get(), &info) != 0) Fail(TFileOperation::Write, path, errno);
  const off_t before = info.st_size;
  // The missing line end and the new line go into one buffer, so they are handed to the system
  // together and not as two separate appends.
  std::string text = EndsLine(file.Get(), before, path) ? std::string() : std::string("\n");
  text.append(line);
  errno = 0;
  const bool written = WriteAll(file.Get(), text) && fdatasync(file.Get()) == 0;
  // After an appending write the position is the end of what was written, even if the file had
  // grown since fstat(). A negative value stands for any failure so far.
  const off_t end = written ? lseek(file.Get(), 0, SEEK_CUR) : -1;
  if (end < 0) {
    // Read before the cleanup calls below, which may change errno.
    const int error = errno == 0 ? EIO : errno;
    // What part of the line went in is cut off again, or the file made here removed.
    if (made)
      unlink(path.c_str());
    else if (ftruncate(file.Get(), before) == 0)
      (void)fdatasync(file.Get());
    Fail(TFileOperation::Write, path, error);
  }
  if (const int error = file.Close(); error != 0) Fail(TFileOperation::Write, path, error);
  if (made) SyncFolder(FolderOf(path));
  // Counting back from the end leaves out an added '\n'. With 10 bytes ending in a torn line,
  // appending "ab\n" writes 4 bytes and ends at 14, so the result is 14 - 3 = 11.
  return static_cast<uint64_t>(end) - line.size();
}

TOutputFile::TOutputFile(const std::string &path) : Path(path) {
  // Folders and entries that cannot be examined also go to TStagedFile, so its constructor raises
  // the fitting error here. A device or pipe is not opened before Commit().
  if (EntryKind(path) != TEntryKind::Special) Staged.emplace(path);
}

void TOutputFile::Write(std::string_view bytes) {
  if (Staged)
    Staged->Write(bytes);
  else
    Gathered.append(bytes);
}

void TOutputFile::Commit() {
  if (Staged)
    Staged->Commit();
  else
    ReplaceFileContents(Path, Gathered, TLockedFolder::Refuse);
}

void CopyFile(const std::string &source, const std::string &target) {
  // Opened before the target is staged, so a missing source leaves nothing behind. Copying a file
  // onto itself works, as the reader keeps the old file open until after the rename.
  TReadableFile from(source);
  TStagedFile to(target);
  char chunk[CopyChunkBytes];
  while (const size_t got = from.ReadSome(chunk, sizeof chunk)) to.Write(std::string_view(chunk, got));
  to.Commit();
}

bool CanOpenForWriting(const std::string &path) {
  const TFileDescriptor file(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return file.IsOpen();
}

std::optional<std::string> ProgramFolder() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    // readlink() cuts a long path without saying so and adds no terminating zero. A result that
    // fills the buffer may be incomplete, so it is read again into one twice the size.
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string file(buffer.data(), static_cast<size_t>(length));
      const size_t slash = file.rfind('/');
      if (file.empty() || file.front() != '/' || slash == std::string::npos) return std::nullopt;
      return slash == 0 ? std::string("/") : file.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

void MakeFolders(const std::string &path) {
  if (path.empty()) Fail(TFileOperation::Create, path, ENOENT);
  // Searching from index 1 skips the leading slash, so "/a/b" tries "/a" and then "/a/b". The last
  // pass, where no slash is found, takes the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (mkdir(folder.c_str(), PrivateFolderMode) != 0 && errno != EEXIST)
      Fail(TFileOperation::Create, folder, errno);
    if (end == std::string::npos) break;
  }
  struct stat made{};
  if (stat(path.c_str(), &made) != 0) Fail(TFileOperation::Create, path, errno);
  // EEXIST is accepted in the loop whatever the entry is, so a plain file at the end of the path
  // is noticed only here.
  if (!S_ISDIR(made.st_mode)) Fail(TFileOperation::Create, path, ENOTDIR);
}

std::vector<std::string> FolderEntries(const std::string &folder) {
  std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(folder.c_str()), closedir);
  if (!listing) Fail(TFileOperation::Open, folder, errno);
  std::vector<std::string> names;
  for (;;) {
    // readdir() returns null both at the end and on a failure, and only errno tells them apart. It
    // is reset on each pass because the work on the previous name may have set it.
    errno = 0;
    const dirent *entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) Fail(TFileOperation::Read, folder, errno);
  return names;
}

void RemoveFile(const std::string &path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) Fail(TFileOperation::Write, path, errno);
}

std::optional<std::string> StagedFileTarget(const std::string &name) {
  // The last mark counts, since the target's own name may contain one: ".a.new-1-2.new-3-4" gives
  // "a.new-1-2". For ".x.png.new-123-4" the mark is at 6, and the 5 characters from index 1 are
  // "x.png".
  const size_t mark = name.rfind(StagedMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return std::nullopt;
  const std::string tail = name.substr(mark + std::char_traits<char>::length(StagedMark));
  const size_t dash = tail.find('-');
  const auto digits = [](const std::string &text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)))
    return std::nullopt;
  return name.substr(1, mark - 1);
}

std::optional<int64_t> SecondsSinceChange(const std::string &path) {
  struct stat entry{};
  if (lstat(path.c_str(), &entry) != 0) return std::nullopt;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Uses the modification time of the content, so a change of permissions alone does not count.
  // The wall clock can be set back, hence the floor of 0.
  return std::max<int64_t>(0, static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(entry.st_mtim.tv_sec));
}

TFileLock TryLockFile(const std::string &path, int &holder) {
  TFileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.IsOpen()) Fail(TFileOperation::Create, path, errno);
  struct flock whole{};
  // With l_start and l_len left at 0, the lock covers the whole file, however long it grows.
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // Record locks belong to the process, so a second call in the same process succeeds as well.
  // Closing any descriptor of this file there releases the lock, so nothing else in the process
  // should open it while the lock is held.
  if (fcntl(file.Get(), F_SETLK, &whole) == 0) return TFileLock(std::move(file));
  if (errno != EACCES && errno != EAGAIN) Fail(TFileOperation::Write, path, errno);
  struct flock other{};
  other.l_type = F_WRLCK;
  other.l_whence = SEEK_SET;
  // The other process may have let go between the two calls; F_GETLK then reports F_UNLCK and
  // `holder` becomes 0. When the lock is obtained, `holder` is left unchanged.
  holder = fcntl(file.Get(), F_GETLK, &other) == 0 && other.l_type != F_UNLCK ? other.l_pid : 0;
  return TFileLock();
}

std::optional<std::string> CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      const std::string folder(buffer.data());
      // Linux names a folder outside the process's root "(unreachable)/...".
      if (folder.empty() || folder.front() != '/') return std::nullopt;
      return folder;
    }
    // ERANGE means only that the buffer is too small, so a larger one is tried; any other error
    // means the folder cannot be named.
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}
