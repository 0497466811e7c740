// Replacing a file's content: a new file beside the old one, renamed over it
// once it is complete and on disk.

#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

constexpr int MaxLinkHops = 40;
constexpr int MaxTemporaryNameTries = 100;
constexpr mode_t NewFileMode = 0666;  // narrowed by the umask
constexpr mode_t PermissionBits = 07777;

TReplaceResult CreateFailure(int error) { return {true, error}; }
TReplaceResult WriteFailure(int error) { return {false, error}; }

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
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    struct stat entry {};
    if (lstat(target.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return true;
    char link[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), link, sizeof link - 1);
    if (length <= 0) return true;  // let the writing steps report the problem
    const std::string linkText(link, static_cast<size_t>(length));
    target = linkText.front() == '/' ? linkText : FolderOf(target) + "/" + linkText;
  }
  errno = ELOOP;
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
TReplaceResult WriteInPlace(int fd, std::string_view bytes, bool regular) {
  errno = 0;
  bool ok = WriteAll(fd, bytes);
  if (ok && regular) ok = ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 && ok) return WriteFailure(errno);
  if (!ok) return WriteFailure(error == 0 ? EIO : error);
  return {};
}

// Creates a new, empty file beside the target with a name of its own.
int CreateTemporary(const std::string &target, std::string &temporaryPath) {
  static unsigned counter = 0;
  const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".new-" + std::to_string(getpid());
  for (int attempt = 0; attempt < MaxTemporaryNameTries; ++attempt) {
    temporaryPath = stem + "-" + std::to_string(counter++);
    const int fd =
        open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the new file the permissions and owner of the one it replaces.
void CopyAttributes(int fd, const struct stat &old) {
  (void)fchmod(fd, old.st_mode & PermissionBits);
  if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // The file keeps the writer's owner; it is still readable by it.
  }
}

void SyncFolder(const std::string &folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

TReplaceResult ReplaceFileContents(const std::string &path, std::string_view bytes,
                                   TLockedFolder lockedFolder) {
  if (path.empty()) return CreateFailure(ENOENT);
  if (path.back() == '/') return CreateFailure(EISDIR);

  std::string target;
  if (!ResolveLinks(path, target)) return CreateFailure(errno);

  // An existing file must open for writing as it is, or it counts as unwritable.
  // Non-blocking, so that a pipe without a reader fails at once.
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  int existingFd = -1;
  if (exists) {
    existingFd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existingFd < 0) return CreateFailure(errno);
    if (!S_ISREG(old.st_mode)) return WriteInPlace(existingFd, bytes, false);
  }

  std::string temporaryPath;
  const int fd = CreateTemporary(target, temporaryPath);
  if (fd < 0) {
    const int error = errno;
    const bool folderLocked = error == EACCES || error == EPERM;
    if (exists && folderLocked && lockedFolder == TLockedFolder::RewriteInPlace)
      return WriteInPlace(existingFd, bytes, true);
    if (existingFd >= 0) close(existingFd);
    return CreateFailure(error);
  }
  if (existingFd >= 0) close(existingFd);
  if (exists) CopyAttributes(fd, old);

  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporaryPath.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temporaryPath.c_str());
    return WriteFailure(error);
  }
  SyncFolder(FolderOf(target));
  return {};
}
