#pragma once
// Helpers for the settings tests: a scratch folder, readable test names, and
// running a step in a child process (as an unprivileged user, or in a mount
// namespace of its own).

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

constexpr uid_t NobodyId = 65534;

class TTestFolder {
 public:
  TTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chromulet-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Root = pattern;
    // Open to everyone, so that a step run as an unprivileged user gets in.
    std::filesystem::permissions(Root, std::filesystem::perms(0755));
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  TTestFolder(const TTestFolder &) = delete;
  TTestFolder &operator=(const TTestFolder &) = delete;

  std::string Path(const std::string &name) const { return Root + "/" + name; }

  std::string Write(const std::string &name, const std::string &content) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string Read(const std::string &name) const { return ReadFile(Path(name)); }

  static std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  const std::string &RootPath() const { return Root; }

 private:
  std::string Root;
};

inline std::string TestCaseName(size_t index, const std::string &name) {
  std::string result = "Case" + std::to_string(index) + "_";
  for (char c : name) result += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return result;
}

// Runs body in a forked child and returns the text it produced. A body that
// fails to set itself up returns a text saying so, which no test expects.
inline std::string RunInChild(const std::function<std::string()> &body) {
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(channel[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception &e) {
      report = std::string("exception: ") + e.what();
    }
    size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = write(channel[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[256];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
  return report;
}

// The body runs as user and group 65534 with no supplementary groups, so
// permission bits apply to it even when the tests run as root.
inline std::string RunAsNobody(const std::function<std::string()> &body) {
  return RunInChild([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setresgid(NobodyId, NobodyId, NobodyId) != 0 ||
        setresuid(NobodyId, NobodyId, NobodyId) != 0)
      return "cannot become an unprivileged user (the tests need root)";
    return body();
  });
}

// The body runs in a mount namespace of its own: mounts it makes are seen by
// it alone and vanish with it.
inline std::string RunWithOwnMounts(const std::function<std::string()> &body) {
  return RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "cannot make a mount namespace (the tests need root)";
    return body();
  });
}
