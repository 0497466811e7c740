#pragma once
// The program's one door to the operating system's file interface. Every
// other part of the program and its tools reads, writes, tests and replaces
// files through here; a port to another system rewrites this library alone.
//
// Plain C++ on POSIX, no Qt. A failure is raised as TFileError, which names
// the operation, the path and the system's error number; the callers word it
// for their users.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What was being done when a file operation failed.
enum class TFileOperation {
  Open,    // finding or opening a file to read it
  Read,    // reading an open file
  Create,  // creating a file, or opening an existing one for writing
  Write,   // writing, flushing or putting a new file in place
};

// The layer's own refusals, given as error numbers beside the system's:
// a folder is EISDIR and a file larger than the caller allows is EFBIG, as
// the system would say; an entry that is neither a file nor a folder (a pipe,
// a device, a socket) has no number of the system's and gets this one.
inline constexpr int NotRegularFileError = -1;

class TFileError : public std::runtime_error {
 public:
  TFileError(TFileOperation operation, std::string path, int error);

  TFileOperation Operation() const { return Op; }
  const std::string &Path() const { return FilePath; }
  int Error() const { return Code; }  // errno, or NotRegularFileError

 private:
  TFileOperation Op;
  std::string FilePath;
  int Code;
};

// An English sentence for an error number of this layer ("No such file or
// directory", "Not a regular file"), for the command-line tools.
std::string FileErrorText(int error);

// An open file descriptor, closed when the object ends.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  TFileDescriptor(TFileDescriptor &&other) noexcept;
  TFileDescriptor &operator=(TFileDescriptor &&other) noexcept;
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  ~TFileDescriptor();

  int Get() const { return Fd; }
  bool IsOpen() const { return Fd >= 0; }
  // Closes now; the system's error number, 0 when it closed cleanly.
  int Close();

 private:
  int Fd = -1;
};

// A file that lives in memory alone, of `bytes` bytes (zeros), under `name`
// (a name for the system's listings, not a path): memory to share with
// another process through its descriptor, as a Wayland compositor's buffers
// are shared. Raises TFileError (Create, "memory:" and the name).
TFileDescriptor MakeMemoryFile(const std::string &name, uint64_t bytes);

// Whether an entry of that name exists: any entry counts, a folder, a pipe
// or a link that points nowhere included. Only the system's word that there
// is no such entry gives false; an entry that cannot be examined (its folder
// cannot be searched) counts as there, so that its reader fails and says why.
bool EntryExists(const std::string &path);

// What kind of entry a path names, links followed.
enum class TEntryKind {
  Missing,      // no such entry (or a link that points nowhere)
  RegularFile,  //
  Folder,       //
  Special,      // a device, a pipe or a socket
  Unknown,      // it cannot be examined (its folder cannot be searched)
};
TEntryKind EntryKind(const std::string &path);

// A regular file opened for reading. It is examined before it is opened, so
// a folder, a pipe or a device is refused without being opened (a pipe could
// hold the caller forever, a device feed it without end), and examined again
// once open, in case it was swapped meanwhile.
class TReadableFile {
 public:
  // Raises TFileError (Open) when the file is absent, not a regular file or
  // cannot be opened.
  explicit TReadableFile(const std::string &path);

  // The size the file had when it was opened.
  uint64_t Size() const { return Length; }
  // Reads up to `size` bytes; 0 at the end of the file. Raises TFileError (Read).
  size_t ReadSome(void *buffer, size_t size);
  // Reads up to `size` bytes from `offset` on, leaving the reading position
  // as it was; 0 at or past the end. Raises TFileError (Read).
  size_t ReadSomeAt(uint64_t offset, void *buffer, size_t size);

 private:
  std::string Path;
  TFileDescriptor File;
  uint64_t Length = 0;
};

// The whole content of a regular file of at most maxBytes bytes. The buffer
// is sized from the file's length; a file that grows past maxBytes while it
// is read is refused too. Raises TFileError: Open (absent, a folder: EISDIR,
// not a regular file, larger than maxBytes: EFBIG) or Read.
std::vector<uint8_t> ReadRegularFile(const std::string &path, uint64_t maxBytes);
std::string ReadRegularTextFile(const std::string &path, uint64_t maxBytes);

// The bytes of a regular file from `offset` on, at most `length` of them:
// fewer where the file ends first, none from past its end. Raises TFileError
// as TReadableFile does (Open, Read).
std::string ReadFileRange(const std::string &path, uint64_t offset, size_t length);

// Appends `line` (its own '\n' included) to the end of a file as one whole
// line, the file made (empty, private to its owner) where it is missing: a
// file whose last byte is not '\n' (a line torn off earlier) first gets a
// '\n', so that the torn bytes and the new line are never read as one. The
// line is on disk when it returns. Gives the offset at which the line begins.
// A write that fails part way (a full disk) is cut off again, so that the
// file holds what it held before; a file made by the call is removed again.
// Raises TFileError: Create where the file cannot be opened or made for
// writing (a folder: EISDIR, a device or a pipe: NotRegularFileError), Write
// for a failure after that.
uint64_t AppendLine(const std::string &path, std::string_view line);

// A file written beside its destination under a name of its own and moved
// over the destination only by Commit(), once it is complete and on disk; the
// destination is never seen half-written. Dropped when the object ends
// uncommitted. The new file gets the permissions (and, written by root, the
// owner) of the file it replaces.
class TStagedFile {
 public:
  // Creates the new file beside `path` (a link is followed, so the link
  // stays a link). Raises TFileError (Create), for instance when `path` is a
  // folder (EISDIR), a device or a pipe (NotRegularFileError: it is never
  // replaced by a plain file) or its folder takes no new files.
  explicit TStagedFile(const std::string &path);
  TStagedFile(TStagedFile &&other) noexcept;  // leaves `other` with nothing to drop
  TStagedFile(const TStagedFile &) = delete;
  TStagedFile &operator=(const TStagedFile &) = delete;
  TStagedFile &operator=(TStagedFile &&) = delete;
  ~TStagedFile();

  // Appends bytes. Raises TFileError (Write).
  void Write(std::string_view bytes);
  // Flushes the file to disk and renames it over the destination. Raises
  // TFileError (Write); the staged file is then removed.
  void Commit();

  // The path as given.
  const std::string &Destination() const { return Requested; }

 private:
  void Drop() noexcept;

  std::string Requested;  // as given, for the errors
  std::string Target;     // the entry renamed over: links followed
  std::string Temporary;  // empty once committed or dropped
  TFileDescriptor File;
};

// What happens to a writable file in a folder that takes no new entries,
// where the file can be rewritten but not replaced.
enum class TLockedFolder {
  RewriteInPlace,  // overwrite the file itself (a failure part way can leave it cut short)
  Refuse,          // report the folder's error and leave the file as it is
};

// Replaces a file's whole content safely: staged beside it and renamed over
// it once complete. An existing target must open for writing as it is, or
// the write is refused (Create) before anything is touched. A link is
// followed and its target written. A device or a pipe cannot be replaced and
// is written in place, without waiting for a reader. Raises TFileError:
// Create when the file could not be created or opened for writing at all,
// Write for a failure after that.
void ReplaceFileContents(const std::string &path, std::string_view bytes,
                         TLockedFolder lockedFolder = TLockedFolder::RewriteInPlace);

// One output file whose content is written as it is made and that is moved
// into place only by Commit(), once complete: staged beside its destination
// (TStagedFile). A device or a pipe would be replaced by the rename (/dev/null
// by a regular file, when run as root), so such an entry instead gets the
// whole content written in place at Commit(), as ReplaceFileContents writes
// it (TLockedFolder::Refuse). Dropped when the object ends uncommitted.
class TOutputFile {
 public:
  // Raises TFileError (Create) as TStagedFile does.
  explicit TOutputFile(const std::string &path);

  // Appends bytes. Raises TFileError (Write).
  void Write(std::string_view bytes);
  // Puts the file in place. Raises TFileError (Create when a device or pipe
  // cannot be opened for writing, Write).
  void Commit();

  const std::string &Destination() const { return Path; }

 private:
  std::string Path;
  std::optional<TStagedFile> Staged;  // none for a device or a pipe
  std::string Gathered;               // the content for a device or a pipe
};

// Copies a regular file to `target` (replacing it safely, as above). Raises
// TFileError for either side.
void CopyFile(const std::string &source, const std::string &target);

// Whether the entry could be opened for writing as it is now, found without
// changing it (a pipe without a reader counts as not writable).
bool CanOpenForWriting(const std::string &path);

// Makes a folder and the folders above it that are missing, each new one
// open to its owner alone (0700), as the desktop's base folders want. A folder
// that is there already is left as it is. Raises TFileError (Create).
void MakeFolders(const std::string &path);

// The names of a folder's entries, "." and ".." left out, in no set order.
// Raises TFileError (Open).
std::vector<std::string> FolderEntries(const std::string &folder);

// Removes a file (or a link, not what it points to). An entry that is not
// there counts as removed. Raises TFileError (Write).
void RemoveFile(const std::string &path);

// The name of the file that a staged file of this layer (TStagedFile) was
// to become, from the staged file's name: "x.png" for ".x.png.new-123-4";
// nothing for any other name.
std::optional<std::string> StagedFileTarget(const std::string &name);

// How long ago an entry was last changed, in whole seconds (links not
// followed; 0 for a time in the future); nothing when it cannot be examined.
std::optional<int64_t> SecondsSinceChange(const std::string &path);

// A lock on a file that one process holds at a time (a POSIX record lock
// over the whole file), for a program that runs once: released when the
// object ends or the process does, however it ends.
class TFileLock {
 public:
  TFileLock() = default;
  TFileLock(TFileLock &&) noexcept = default;
  TFileLock &operator=(TFileLock &&) noexcept = default;

  bool Held() const { return File.IsOpen(); }

 private:
  friend TFileLock TryLockFile(const std::string &path, int &holder);
  explicit TFileLock(TFileDescriptor file) : File(std::move(file)) {}
  TFileDescriptor File;
};

// Takes the lock on `path`, making the file (empty, private to its owner)
// where it is missing. Gives the lock held, or, where another process holds
// it, a lock not held with that process's id in `holder`. Raises TFileError
// (Create) where the file cannot be made or opened, Write where it cannot
// be locked.
TFileLock TryLockFile(const std::string &path, int &holder);

// The process's working folder, or nothing when it has none any more (it was
// removed) or cannot be named.
std::optional<std::string> CurrentFolder();

// The folder holding the running program's file, links resolved; nothing
// when it cannot be named.
std::optional<std::string> ProgramFolder();
