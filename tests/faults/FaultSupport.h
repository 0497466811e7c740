#pragma once
// Real fault mechanisms for the fault tests, and running a step in a child
// process that may change what the test process must not: its mount
// namespace, its user, its address-space limit.
//
// A mechanism the system refuses (not root, no mount namespaces) throws a
// std::runtime_error naming it; the child reports that text and the test
// fails with it. Nothing is skipped.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace faults {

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

 private:
  std::string Root;
};

TBytes ReadBytes(const std::string &path);  // throws when unreadable
void WriteBytes(const std::string &path, const TBytes &bytes);
void WriteText(const std::string &path, const std::string &text);

// The errno's name ("EROFS"), or its number when it has none.
std::string ErrorName(int error);

// What a folder holds, recursively, as text: one line per entry with its
// kind and its content (a file's bytes as a hash and length, a link's text).
// Two snapshots are equal exactly when nothing in the folder changed.
std::string Snapshot(const std::string &folder);

// The outcome of a step run in a child process.
struct TChildOutcome {
  bool Finished = false;  // the step returned (whatever it reported)
  std::string Report;     // the step's text, or why it did not return
};

// Forks; the child runs `step` and sends back the text it returns. A step
// that throws, dies or runs longer than `seconds` gives Finished false and
// the reason in Report.
TChildOutcome RunInChild(const std::function<std::string()> &step, unsigned seconds = DefaultChildSeconds);

// In a child only: a mount namespace of its own, so that mounts made from here
// on are seen by no other process and vanish with it.
void EnterPrivateMountNamespace();
// A tmpfs of `bytes` bytes over `folder`.
void MountTmpfs(const std::string &folder, uint64_t bytes);
// `folder` made read-only in place: a read-only bind mount of itself, or, for
// the root of a mount (a tmpfs mounted above), a read-only remount.
void MakeReadOnly(const std::string &folder);
// Drops to the unprivileged user and group 65534, with no extra groups, as
// `setpriv --reuid=65534 --regid=65534 --clear-groups` does.
void BecomeNobody();
// Fills the file system of `folder` up to the last byte with one file `name`.
void FillUp(const std::string &folder, const std::string &name);

// The process's address space now and at its peak (/proc/self/status).
uint64_t VirtualBytes();
uint64_t PeakVirtualBytes();
// Allows the process `bytes` more address space than it holds now.
void LimitAddressSpaceGrowth(uint64_t bytes);

}  // namespace faults
