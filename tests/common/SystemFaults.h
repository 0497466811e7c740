#pragma once
// The system mechanisms every test folder uses to make a file unwritable or a
// disk full for real, and to run a step where it may change what the test
// process must not: its mount namespace, its user, its address-space limit.
//
// A mechanism the system refuses (not root, no mount namespaces) throws a
// std::runtime_error naming it, or, for the objects that hold a mount or a
// dropped capability, leaves Active() false with the reason in Why(). The
// test then fails with that text; nothing is skipped.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace systemfaults {

using TBytes = std::vector<uint8_t>;

constexpr uid_t NobodyId = 65534;
constexpr unsigned DefaultChildSeconds = 60;

// A fresh folder under the temporary folder, open to everyone (0755, owned by
// the test's user), removed with its content at the end.
class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder &) = delete;
  TScratchFolder &operator=(const TScratchFolder &) = delete;

  const std::string &Path() const { return Root; }
  std::string Path(const std::string &name) const { return Root + "/" + name; }
  // Writes a file of this name in the folder and gives its path.
  std::string Write(const std::string &name, const std::string &text) const;
  // A file's content, empty when it cannot be read.
  std::string Read(const std::string &name) const;

 private:
  std::string Root;
};

TBytes ReadBytes(const std::string &path);      // throws when unreadable
std::string ReadText(const std::string &path);  // empty when unreadable
void WriteBytes(const std::string &path, const TBytes &bytes);
void WriteText(const std::string &path, const std::string &text);

// The errno's name ("EROFS"), or its number when it has none.
std::string ErrorName(int error);

// What a folder holds, recursively, as text: one line per entry with its
// kind and its content (a file's bytes as a hash and length, a link's text).
// Two snapshots are equal exactly when nothing in the folder changed.
std::string Snapshot(const std::string &folder);

// True when a new file can be created in the folder right now.
bool CanCreateFileIn(const std::string &folder);

// ---------------------------------------------------------------- child processes

// The outcome of a step run in a child process.
struct TChildOutcome {
  bool Finished = false;  // the step returned (whatever it reported)
  std::string Report;     // the step's text, or why it did not return
};

// Forks; the child runs `step` and sends back the text it returns. A step
// that throws, dies or runs longer than `seconds` gives Finished false and
// the reason in Report.
TChildOutcome RunInChild(const std::function<std::string()> &step, unsigned seconds = DefaultChildSeconds);

// The outcome of another program run to its end.
struct TProgramOutcome {
  int ExitStatus = -1;  // -1 when it did not exit by itself
  std::string Output;   // what it wrote to its standard output
};

// Runs the program (the first argument, a path) with the other arguments and
// waits for it. Throws when it cannot be started.
TProgramOutcome RunProgram(const std::vector<std::string> &arguments);

// ---------------------------------------------------------------- mechanisms

// A mount namespace of the calling process's own, so that mounts made from
// here on are seen by no other process and vanish with it. In a child, or in
// a test program's main before any thread starts.
void EnterPrivateMountNamespace();
// True once EnterPrivateMountNamespace succeeded in this process; otherwise
// PrivateMountsRefusal() says why not.
bool PrivateMountsAvailable();
std::string PrivateMountsRefusal();

// A tmpfs of `bytes` bytes over `folder`.
void MountTmpfs(const std::string &folder, uint64_t bytes);
// `folder` made read-only in place: a read-only bind mount of itself, or, for
// the root of a mount (a tmpfs mounted above), a read-only remount.
void MakeReadOnly(const std::string &folder);
// Drops to the unprivileged user and group 65534, with no extra groups, as
// `setpriv --reuid=65534 --regid=65534 --clear-groups` does.
void BecomeNobody();
// That user cannot enter a checkout in a private folder (a home, a folder
// made by mktemp -d). Binds the build folder above `program`'s bin/
// read-only onto `view` (an empty folder the user can reach) in this
// process's own mount namespace (EnterPrivateMountNamespace first), and
// gives the program's path as seen there.
std::string BindBuildFolder(const std::string &program, const std::string &view);
// From here on, every attempt of this process to open a file fails with
// `error`, by a filter the kernel applies to the open calls (seccomp): how a
// read meets an error number that no file at hand gives. For a child process:
// the filter stays for the rest of its life. Throws when the system refuses.
void FailEveryOpen(int error);
// Fills the file system of `folder` up to the last byte with one file `name`.
void FillUp(const std::string &folder, const std::string &name);

// The process's address space now and at its peak (/proc/self/status).
uint64_t VirtualBytes();
uint64_t PeakVirtualBytes();
// Allows the process `bytes` more address space than it holds now.
void LimitAddressSpaceGrowth(uint64_t bytes);

// ---------------------------------------------------------------- for the life of an object
// For a test process that stays in one piece (the window tests): each needs
// the process's own mount namespace (EnterPrivateMountNamespace) and undoes
// its mount when it ends.

// A folder made read-only by a read-only bind mount of itself.
class TReadOnlyMount {
 public:
  explicit TReadOnlyMount(const std::string &folder);
  ~TReadOnlyMount();
  TReadOnlyMount(const TReadOnlyMount &) = delete;
  TReadOnlyMount &operator=(const TReadOnlyMount &) = delete;
  bool Active() const { return Why_.empty(); }
  const std::string &Why() const { return Why_; }

 private:
  std::string Folder;
  std::string Why_;
};

// A tmpfs of `bytes` bytes over the folder (a small disk, soon full).
class TTmpfsMount {
 public:
  TTmpfsMount(const std::string &folder, uint64_t bytes);
  ~TTmpfsMount();
  TTmpfsMount(const TTmpfsMount &) = delete;
  TTmpfsMount &operator=(const TTmpfsMount &) = delete;
  bool Active() const { return Why_.empty(); }
  const std::string &Why() const { return Why_; }

 private:
  std::string Folder;
  std::string Why_;
};

// While it lives, the calling thread has no capability to override file
// permissions, so that a test run as root meets permission bits as a user
// does. A thread that never held them (a test not run as root) has nothing
// to drop and is already in that state.
class TNoPermissionOverride {
 public:
  TNoPermissionOverride();
  ~TNoPermissionOverride();
  TNoPermissionOverride(const TNoPermissionOverride &) = delete;
  TNoPermissionOverride &operator=(const TNoPermissionOverride &) = delete;
  bool Active() const { return Why_.empty(); }
  const std::string &Why() const { return Why_; }

 private:
  std::string Why_;
  uint32_t Saved[2] = {};
};

}  // namespace systemfaults
