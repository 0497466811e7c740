/*
 * A test makes a TScratch, writes its input files there and passes paths built from it to RunTool,
 * which forks, executes the binary named by a build-time macro and waits for it to end. RunTool
 * keeps its two log files in the same folder, and after a completed wait it reads them into the
 * TRun and deletes them. Entries() then lists just what the test and the tool left behind. The
 * folder goes away with the TScratch, so output files must be read while that object lives.
 */
#pragma once
// Running chromulet-render from its tests: a scratch folder of its own, and
// the program run with its output streams caught.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace render_tool_test {

constexpr char ToolPath[] = CHROMULET_RENDER_PATH;

struct TRun {
  // Stays -1 when the fork or the wait fails or a signal ends the tool, a value no normal exit
  // (0..255) can give.
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TScratch {
 public:
  TScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chromulet-render-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Root = pattern;
  }
  ~TScratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::string Path(const std::string &name) const { return Root + "/" + name; }
  std::string Write(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(Root))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string Root;
};

// Runs the tool with its output streams caught in files of the scratch folder.
inline TRun RunTool(const TScratch &scratch, const std::vector<std::string> &args) {
  const std::string outPath = scratch.Path("stdout.log"), errPath = scratch.Path("stderr.log");
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves at once, without flushing stdio buffers or running exit handlers copied from
    // the test process. Status 127 also marks a failed execv below.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    std::vector<char *> argv{const_cast<char *>(ToolPath)};
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(ToolPath, argv.data());
    _exit(127);
  }
  TRun run;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFile(outPath);
  run.Err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

}  // namespace render_tool_test
