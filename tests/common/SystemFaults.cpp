// Fault mechanisms and child processes shared by the tests.

#include "tests/common/SystemFaults.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

// Lets tests run steps and programs in child processes and makes system calls fail on purpose,
// through mounts, dropped rights, full disks, a seccomp filter or a memory limit.
// EnterPrivateMountNamespace has to succeed before the mount objects and BindBuildFolder will
// work; the outcome is kept in two variables for the whole process, and until then those refuse
// with the stored reason. Changing user, filtering opens and limiting memory have no undo here, so
// they suit a step given to RunInChild. The objects that hold a mount or a reduced capability set
// put things back in their destructors.
extern char **environ;

namespace systemfaults {

namespace {

namespace fs = std::filesystem;

constexpr size_t FillChunk = 4096;
constexpr size_t PipeChunk = 4096;
constexpr uint64_t HashOffset = 14695981039346656037ull;  // FNV-1a
constexpr uint64_t HashPrime = 1099511628211ull;
constexpr uint64_t KibiByte = 1024;
// These are the capabilities 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies wholly in the
// first 32-bit word of a capability set.
constexpr uint32_t PermissionOverrideCaps =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Set by EnterPrivateMountNamespace: whether this process has mounts of its
// own, and if not, why.
bool PrivateMounts = false;
std::string PrivateMountsFailure = "EnterPrivateMountNamespace was never called";

std::string SystemFailureText(const std::string &what) {
  // Copied first, because building the text may itself change errno.
  const int error = errno;
  return what + ": " + std::strerror(error) + " (" + ErrorName(error) + ")";
}

[[noreturn]] void SystemFailure(const std::string &what) {
  throw std::runtime_error(SystemFailureText(what));
}

uint64_t StatusValue(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    // The colon in the key keeps a field from matching a longer name that starts the same way.
    // stoull skips the padding and stops at the unit: "VmSize:  2048 kB" gives 2048 * 1024 =
    // 2097152 bytes.
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * KibiByte;
  }
  throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

void WriteAllTo(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The text is dropped when the pipe fails; the child has no other channel to report on.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string ReadAllFrom(int fd) {
  std::string text;
  char buffer[PipeChunk];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that every write end is closed, so a caller must close its own copy first or this
    // loop never ends. A read error also ends it and keeps what has arrived.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

int WaitFor(pid_t child) {
  int status = 0;
  // A signal handled in this process can interrupt the wait, which is then simply repeated.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// `folder` seen read-only at `where` (itself, by default).
void BindReadOnly(const std::string &folder, const std::string &where) {
  if (mount(folder.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0)
    SystemFailure("bind-mounting " + folder + (where == folder ? "" : " onto " + where));
  // A new bind mount ignores the read-only flag, so a second call is needed to set it. If that
  // fails the writable mount is taken away again, after the error text is made, since umount2 may
  // change errno.
  if (mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const std::string why = SystemFailureText("remounting " + where + " read-only");
    umount2(where.c_str(), MNT_DETACH);
    throw std::runtime_error(why);
  }
}

void BindReadOnly(const std::string &folder) { BindReadOnly(folder, folder); }

#if defined(__x86_64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t OwnArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t OwnArchitecture = 0;
#endif
#ifdef __NR_open
constexpr uint32_t OlderOpenCall = __NR_open;
#else
constexpr uint32_t OlderOpenCall = __NR_openat;  // a processor with openat alone
#endif

// Why a mount held by an object may not be made here; empty when it may.
std::string MountRefusal() {
  if (PrivateMounts) return {};
  return "this process has no mount namespace of its own, and a mount here would reach the whole "
         "system: " +
         PrivateMountsFailure;
}

}  // namespace

TScratchFolder::TScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "chromulet-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the string itself, so the name is known only after the call. It
  // creates the folder for its owner alone, hence the chmod below.
  if (mkdtemp(pattern.data()) == nullptr) SystemFailure("mkdtemp");
  Root = pattern;
  // Open to everyone, so that a step run as an unprivileged user gets in.
  if (chmod(Root.c_str(), 0755) != 0) SystemFailure("chmod " + Root);
}

TScratchFolder::~TScratchFolder() {
  // Errors are swallowed because an exception leaving a destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(Root, ignored);
}

std::string TScratchFolder::Write(const std::string &name, const std::string &text) const {
  const std::string path = Path(name);
  WriteText(path, text);
  return path;
}

std::string TScratchFolder::Read(const std::string &name) const { return ReadText(Path(name)); }

TBytes ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string &path) {
  // Unlike ReadBytes this does not throw: a file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const TBytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Written data may sit in the stream's buffer, so a full disk can show only at the flush.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string &path, const std::string &text) {
  WriteBytes(path, TBytes(text.begin(), text.end()));
}

std::string ErrorName(int error) {
  // strerrorname_np returns null for a number it does not know, which is then shown as digits.
  const char *name = strerrorname_np(error);
  return name != nullptr ? name : std::to_string(error);
}

// Describes a folder tree as text, one line an entry, so that two snapshots can be compared as
// strings. Links are recorded by their target and not followed. File contents enter as size and
// hash, so a changed byte shows but times and permissions do not. A listing error replaces the
// whole text.
std::string Snapshot(const std::string &folder) {
  std::vector<std::string> lines;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path &path = it->path();
    std::string line = fs::relative(path, folder).string();
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      line += " link -> " + fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      line += " folder";
    } else if (fs::is_regular_file(status)) {
      uint64_t hash = HashOffset;
      const TBytes bytes = ReadBytes(path.string());
      for (uint8_t b : bytes) hash = (hash ^ b) * HashPrime;
      std::ostringstream text;
      text << " file " << bytes.size() << " bytes, hash " << std::hex << hash;
      line += text.str();
    } else {
      line += " other";
    }
    lines.push_back(line);
  }
  if (error) return "cannot list " + folder + ": " + error.message();
  // Directory iteration has no fixed order; without the sort equal trees could give different
  // texts.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

bool CanCreateFileIn(const std::string &folder) {
  const std::string probe = folder + "/.write-probe";
  // Creating a file for real covers permissions, read-only mounts and failing opens alike. O_EXCL
  // leaves an existing file of that name untouched, and the answer is then false.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// Runs the step in a forked copy of this process, so what it does to signals, rights or limits
// ends with it. The step's text returns through a pipe. An exception becomes the report with exit
// status 1, and a child that dies by a signal has its fate added to the report.
TChildOutcome RunInChild(const std::function<std::string()> &step, unsigned seconds) {
  int channel[2];
  if (pipe(channel) != 0) SystemFailure("pipe");
  const pid_t child = fork();
  if (child < 0) SystemFailure("fork");
  if (child == 0) {
    close(channel[0]);
    // SIGALRM's default action kills the child, so a step that hangs cannot hang the test run.
    alarm(seconds);
    std::string report;
    int status = 0;
    try {
      report = step();
    } catch (const std::exception &e) {
      report = std::string("the step failed: ") + e.what();
      status = 1;
    } catch (...) {
      report = "the step failed with an unknown exception";
      status = 1;
    }
    WriteAllTo(channel[1], report);
    close(channel[1]);
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be written twice.
    _exit(status);
  }
  // The parent's write end must go before reading, or the end of the pipe never comes. Reading
  // precedes waiting because a report larger than the pipe's buffer would block the child while
  // the parent waited for its exit.
  close(channel[1]);
  const std::string report = ReadAllFrom(channel[0]);
  close(channel[0]);
  const int status = WaitFor(child);
  TChildOutcome outcome;
  outcome.Report = report;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    outcome.Finished = true;
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    outcome.Report += std::string(report.empty() ? "" : "\n") + "the child was killed by signal " +
                      std::to_string(signal) + " (" + strsignal(signal) + ")" +
                      (signal == SIGALRM ? ": it ran out of time" : "");
  } else if (WIFEXITED(status) && report.empty()) {
    outcome.Report = "the child exited with status " + std::to_string(WEXITSTATUS(status)) +
                     " (a sanitizer's report, if any, is in the output above)";
  }
  return outcome;
}

// The first argument is used as a path, with no search through PATH. Only standard output is
// captured; standard error goes where this process sends it. ExitStatus is set only if the program
// exits by itself, not when a signal kills it.
TProgramOutcome RunProgram(const std::vector<std::string> &arguments) {
  if (arguments.empty()) throw std::runtime_error("RunProgram: no program named");
  std::vector<char *> argv;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  int channel[2];
  // Both ends close on exec, so the program keeps only the copy that dup2 makes as its standard
  // output, and the pipe ends when that copy is closed.
  if (pipe2(channel, O_CLOEXEC) != 0) SystemFailure("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  if (error != 0) {
    close(channel[0]);
    // posix_spawn returns its error instead of setting errno, which SystemFailure reads.
    errno = error;
    SystemFailure("starting " + arguments[0]);
  }
  TProgramOutcome outcome;
  outcome.Output = ReadAllFrom(channel[0]);
  close(channel[0]);
  const int status = WaitFor(child);
  if (WIFEXITED(status)) outcome.ExitStatus = WEXITSTATUS(status);
  return outcome;
}

void EnterPrivateMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    PrivateMountsFailure = SystemFailureText("unshare(CLONE_NEWNS) (the test needs root)");
    throw std::runtime_error(PrivateMountsFailure);
  }
  // A new namespace can still pass mounts on to the one it was copied from; making the whole tree
  // private stops that. PrivateMounts therefore turns true only after both calls have succeeded.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    PrivateMountsFailure = SystemFailureText("making / private");
    throw std::runtime_error(PrivateMountsFailure);
  }
  PrivateMounts = true;
}

bool PrivateMountsAvailable() { return PrivateMounts; }

std::string PrivateMountsRefusal() { return PrivateMounts ? std::string() : PrivateMountsFailure; }

void MountTmpfs(const std::string &folder, uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    SystemFailure("mounting a tmpfs on " + folder);
}

void MakeReadOnly(const std::string &folder) {
  // A mount's own root is remounted; any other folder is first bound onto itself.
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return;
  BindReadOnly(folder);
}

void BecomeNobody() {
  // The order matters: once the user id is dropped, the right to change groups is gone. Setting
  // the real, effective and saved ids together leaves none to switch back to.
  if (setgroups(0, nullptr) != 0) SystemFailure("setgroups (the test needs root)");
  if (setresgid(NobodyId, NobodyId, NobodyId) != 0) SystemFailure("setresgid(65534)");
  if (setresuid(NobodyId, NobodyId, NobodyId) != 0) SystemFailure("setresuid(65534)");
}

std::string BindBuildFolder(const std::string &program, const std::string &view) {
  if (!PrivateMounts) throw std::runtime_error(MountRefusal());
  const fs::path path = fs::absolute(program);
  // The program is taken to lie one folder below the build folder: for /b/bin/tool the folder /b
  // is bound at view, and the result is view/bin/tool.
  const fs::path build = path.parent_path().parent_path();
  BindReadOnly(build.string(), view);
  return (fs::path(view) / fs::relative(path, build)).string();
}

void FailEveryOpen(int error) {
  if (OwnArchitecture == 0) throw std::runtime_error("no open-call filter for this processor");
  const auto fail =
      static_cast<uint32_t>(SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA));
  // Jump counts are relative to the next instruction. A call from another architecture is allowed,
  // because its numbers mean other calls. A match on openat skips two instructions and a match on
  // the older call skips one, both landing on the final return that gives the error; other calls
  // meet the allow before it.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OwnArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, OlderOpenCall, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, fail),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // Without no_new_privs the kernel takes a filter only from a privileged process. The filter then
  // stays for the life of the process and passes to its children, and StatusValue can no longer
  // open its file under it.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    throw std::system_error(errno, std::generic_category(), "installing the open-call filter");
}

void FillUp(const std::string &folder, const std::string &name) {
  const std::string path = folder + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) SystemFailure("creating " + path);
  const std::string chunk(FillChunk, 'x');
  size_t size = chunk.size();
  for (;;) {
    const ssize_t n = write(fd, chunk.data(), size);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // A full disk may still have room for less than a chunk, so the size is halved from 4096 down
    // to 1; only when a single byte fails is the folder full. The file is left in place to hold
    // the space.
    if (n < 0 && errno == ENOSPC && size > 1) {
      size /= 2;  // the last bytes go in smaller pieces
      continue;
    }
    break;
  }
  // Saved because close may change errno. Ending for a reason other than a full disk, such as a
  // file size limit, is an error.
  const int error = errno;
  close(fd);
  if (error != ENOSPC) {
    errno = error;
    SystemFailure("filling " + folder);
  }
}

uint64_t VirtualBytes() { return StatusValue("VmSize"); }
uint64_t PeakVirtualBytes() { return StatusValue("VmPeak"); }

void LimitAddressSpaceGrowth(uint64_t bytes) {
  // The limit is relative to the present size, so the same allowance works however much the
  // process has mapped already. The hard limit is lowered too, so an unprivileged process cannot
  // raise it again.
  const uint64_t limit = VirtualBytes() + bytes;
  const rlimit value{limit, limit};
  if (setrlimit(RLIMIT_AS, &value) != 0) SystemFailure("setrlimit(RLIMIT_AS)");
}

// Does not throw when the mount is refused or fails: the reason is kept in Why_, so a test can
// skip or report it.
TReadOnlyMount::TReadOnlyMount(const std::string &folder) : Folder(folder), Why_(MountRefusal()) {
  if (!Why_.empty()) return;
  try {
    BindReadOnly(Folder);
  } catch (const std::exception &e) {
    Why_ = e.what();
  }
}

TReadOnlyMount::~TReadOnlyMount() {
  // MNT_DETACH removes the mount from the tree at once, even while files in it are still open.
  if (Active()) umount2(Folder.c_str(), MNT_DETACH);
}

TTmpfsMount::TTmpfsMount(const std::string &folder, uint64_t bytes) : Folder(folder), Why_(MountRefusal()) {
  if (!Why_.empty()) return;
  try {
    MountTmpfs(Folder, bytes);
  } catch (const std::exception &e) {
    Why_ = e.what();
  }
}

TTmpfsMount::~TTmpfsMount() {
  if (Active()) umount2(Folder.c_str(), MNT_DETACH);
}

TNoPermissionOverride::TNoPermissionOverride() {
  // The raw system calls act on the calling thread alone, as intended here.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) {
    Why_ = SystemFailureText("capget");
    return;
  }
  Saved[0] = data[0].effective;
  Saved[1] = data[1].effective;
  // Only the effective set is reduced. The permitted set keeps the capabilities, which is what
  // lets the destructor raise them again.
  data[0].effective &= ~PermissionOverrideCaps;
  if (syscall(SYS_capset, &header, data) != 0) Why_ = SystemFailureText("capset");
}

TNoPermissionOverride::~TNoPermissionOverride() {
  if (!Active()) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  // Read afresh so that capset gets the current permitted and inheritable sets, and only the
  // effective words return to their saved values.
  syscall(SYS_capget, &header, data);
  data[0].effective = Saved[0];
  data[1].effective = Saved[1];
  syscall(SYS_capset, &header, data);
}

}  // namespace systemfaults
