#pragma once
// Shared pieces of the fuzz harnesses: a scratch file of this process, and a
// check that stops the run with a message (a finding) when a property fails.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Scratch files live in memory when /dev/shm is there.
constexpr const char *MemoryFolder = "/dev/shm";

// A path of this process's own under the scratch folder.
inline std::string ScratchPath(const std::string &name) {
  std::string folder = MemoryFolder;
  if (access(folder.c_str(), W_OK) != 0) {
    const char *tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  return folder + "/chromulet-fuzz-" + std::to_string(getpid()) + "-" + name;
}

[[noreturn]] inline void Fail(const char *what, const char *file, int line) {
  std::fprintf(stderr, "\n%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

// Writes the bytes as the whole content of `path`; a failure here is the
// harness's own and stops the run.
inline void WriteScratch(const std::string &path, const uint8_t *data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail(("cannot create scratch file " + path).c_str(), __FILE__, __LINE__);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) Fail(("cannot write scratch file " + path).c_str(), __FILE__, __LINE__);
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Removes this process's scratch files when it ends normally.
class TScratchFile {
 public:
  explicit TScratchFile(const std::string &name) : Path(ScratchPath(name)) {}
  ~TScratchFile() { unlink(Path.c_str()); }
  TScratchFile(const TScratchFile &) = delete;
  TScratchFile &operator=(const TScratchFile &) = delete;
  const std::string Path;
};

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::Fail(#condition, __FILE__, __LINE__))
