// What follows each change. See AfterChange.h.

#include "wallpaper/AfterChange.h"

#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <utility>

#include "files/Files.h"
#include "synthesis/Palette.h"
#include "wallpaper/Backend.h"
#include "wallpaper/ColourScheme.h"
#include "wallpaper/PictureFiles.h"

// Writes the pictures of a finished change and their colours to the state folder on a worker
// thread, then runs the user's command with facts about them. Changed() leaves the newest pictures
// in Job; Work() takes them, has Write() make the files, leaves the result in Done and signals the
// event descriptor. Handle() then takes Done and starts the command, or marks it wanted while one
// runs, and ChildEnded() starts it again. Lock guards Job, Done and Ending; Newest, CommandWanted,
// Running and Told have no lock, so Handle() and ChildEnded() belong on one thread.
extern char **environ;

namespace {

constexpr char ColoursName[] = "colors.json";

std::string SizeOf(const TPicture &p) { return std::to_string(p.Width) + "x" + std::to_string(p.Height); }

// How a command ended, in words.
std::string EndText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return "status " + std::to_string(status);
}

}  // namespace

TAfterChange::TAfterChange(std::string stateFolder, std::string command)
    : StateFolder(std::move(stateFolder)), Command(std::move(command)) {
  Ready = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (Ready < 0) throw std::system_error(errno, std::generic_category(), "cannot make an event descriptor");
  // Started last, because Work() uses the lock and the descriptor at once; a failed eventfd throws
  // while there is no thread to join.
  Worker = std::thread([this] { Work(); });
}

TAfterChange::~TAfterChange() {
  {
    std::lock_guard<std::mutex> hold(Lock);
    Ending = true;
  }
  Wake.notify_one();
  // The join comes before the close, since the worker may still be writing files and signals Ready
  // afterwards. A job it has not taken yet is dropped.
  Worker.join();
  close(Ready);
}

void TAfterChange::Changed(std::vector<TPicture> shown) {
  if (StateFolder.empty() || shown.empty()) return;
  // Write() takes the front picture as the first output's, so this order settles which picture
  // gives the colours and the single-picture variables.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const TPicture &a, const TPicture &b) { return a.Output < b.Output; });
  {
    std::lock_guard<std::mutex> hold(Lock);
    // Replaces a job the worker has not taken: of three changes during one long write, only the
    // third is written next.
    Job = std::move(shown);
  }
  Wake.notify_one();
}

void TAfterChange::Work() {
  for (;;) {
    std::vector<TPicture> job;
    {
      std::unique_lock<std::mutex> hold(Lock);
      Wake.wait(hold, [this] { return Ending || Job; });
      if (Ending) return;
      job = std::move(*Job);
      // A moved-from optional still holds a value; without the reset the wait would end at once
      // with an emptied list, and Write() needs a front picture.
      Job.reset();
    }
    std::optional<TWritten> written = Write(job);
    std::lock_guard<std::mutex> hold(Lock);
    Done = std::move(written);
    const uint64_t one = 1;
    if (write(Ready, &one, sizeof one) < 0) {
      // The counter is far from full: a failed write leaves Done for the next.
    }
  }
}

// The stable files of a change: each output's picture, then the colours.
// Gives their facts; a file that cannot be written is named in Failure.
std::optional<TAfterChange::TWritten> TAfterChange::Write(const std::vector<TPicture> &shown) {
  TWritten written;
  try {
    MakeFolders(StateFolder);
    for (const TPicture &picture : shown) {
      const std::string path = StateFolder + "/" + OutputFileName(picture.Output) + ".png";
      WritePicturePng(picture, path);
      written.Lines.push_back(picture.Output + "\t" + path + "\t" + std::to_string(picture.Seed) + "\t" +
                              SizeOf(picture));
      if (written.Picture.empty()) {
        written.Picture = path;
        written.Output = picture.Output;
        written.Seed = std::to_string(picture.Seed);
        written.Size = SizeOf(picture);
      }
    }
    const TPicture &first = shown.front();
    written.Colors = StateFolder + "/" + ColoursName;
    ReplaceFileContents(
        written.Colors,
        ColourSchemeJson(PictureColours(first.Set, first.Width, first.Height), written.Picture),
        TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    written.Failure = "cannot write " + e.Path() + ": " + FileErrorText(e.Error());
  } catch (const TPassingFault &e) {
    written.Failure = e.what();
  } catch (const std::bad_alloc &) {
    written.Failure = "not enough memory for the pictures' files";
  }
  return written;
}

void TAfterChange::Handle() {
  uint64_t count = 0;
  if (read(Ready, &count, sizeof count) < 0) return;
  std::optional<TWritten> written;
  {
    std::lock_guard<std::mutex> hold(Lock);
    written = std::exchange(Done, std::nullopt);
  }
  // The worker may replace Done between the read and the lock; this call then takes the newer
  // result, and the next wake-up finds nothing.
  if (!written) return;
  if (!written->Failure.empty()) {
    Tell(written->Failure + "; the command after the change waits for the next");
    return;
  }
  Newest = std::move(written);
  if (Command.empty()) return;
  CommandWanted = true;
  if (Running == 0) StartCommand();
}

void TAfterChange::ChildEnded() {
  if (Running == 0) return;
  int status = 0;
  // SIGCHLD may concern another child; WNOHANG then gives 0 and the command stays marked as
  // running.
  const pid_t ended = waitpid(Running, &status, WNOHANG);
  if (ended != Running) return;
  Running = 0;
  if (status != 0) Tell("the command after the change ended with " + EndText(status));
  if (CommandWanted) StartCommand();
}

void TAfterChange::StartCommand() {
  CommandWanted = false;
  std::vector<std::string> variables = {"CHROMULET_PICTURE=" + Newest->Picture,
                                        "CHROMULET_OUTPUT=" + Newest->Output,
                                        "CHROMULET_SEED=" + Newest->Seed, "CHROMULET_SIZE=" + Newest->Size,
                                        "CHROMULET_COLORS=" + Newest->Colors};
  std::string lines;
  for (const std::string &line : Newest->Lines) lines += (lines.empty() ? "" : "\n") + line;
  variables.push_back("CHROMULET_PICTURES=" + lines);
  std::vector<char *> environment;
  for (char **v = environ; *v != nullptr; ++v)
    if (std::strncmp(*v, "CHROMULET_", 10) != 0) environment.push_back(*v);
  // These pointers lead into the strings, so `variables` must be complete by now and stay
  // unchanged until the spawn.
  for (std::string &v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);

  // The program's signals are blocked for its own loop; the command gets
  // them as any program does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  // An ignored signal stays ignored across exec, so the set names every signal for a return to its
  // default action.
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string shell = "sh", dashC = "-c";
  char *arguments[] = {shell.data(), dashC.data(), Command.data(), nullptr};
  pid_t child = 0;
  const int failed = posix_spawn(&child, "/bin/sh", nullptr, &attributes, arguments, environment.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself. A command the shell cannot find is no failure
  // here: sh exits with 127, which ChildEnded() tells.
  if (failed != 0) {
    Tell(std::string("cannot start the command after the change: ") + std::strerror(failed));
    return;
  }
  Running = child;
}

void TAfterChange::Tell(const std::string &line) {
  if (std::find(Told.begin(), Told.end(), line) != Told.end()) return;
  Told.push_back(line);
  TellUser(line);
}
