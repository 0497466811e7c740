// chromulet-wallpaper: a Chromulet picture on the desktop's background, a
// fresh one every --duration seconds, fading in over the one before.
//
// The loop sleeps until something comes: a signal, the timer of the next
// picture, or the display (a new output, a frame callback of a fade). Between
// pictures nothing wakes it. A desktop that draws its own background is
// handed each picture as a file; its back end waits on nothing of its own.

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/ProgramMain.h"
#include "cli/SignalWatch.h"
#include "cli/UsageError.h"
#include "settings/SettingsFile.h"
#include "wallpaper/Backend.h"
#include "wallpaper/Changes.h"
#include "wallpaper/Instance.h"
#include "wallpaper/WallpaperOptions.h"

#ifndef CHROMULET_VERSION
#error "CHROMULET_VERSION must be defined by the build"
#endif

namespace {

constexpr int ExitFailed = 1;
constexpr TProgram Program{ProgramName, CHROMULET_VERSION, ExitFailed, ExitFailed};
// Another chromulet-wallpaper runs in the session: the service manager does
// not start this one again (RestartPreventExitStatus).
constexpr int ExitAlreadyRunning = 3;
// How long --restore waits for the running one to end.
constexpr double StopWaitSeconds = 10;

// --restore: the running one ends first, then every desktop's kept settings
// are put back.
int Restore() {
  TInstanceLock lock;
  if (const int ended = TakeInstanceLockFromRunning(lock, StopWaitSeconds))
    std::cout << ProgramName << ": ended the chromulet-wallpaper that ran here (process " << ended
              << ") first\n";
  return RestoreEveryDesktop(std::cout) ? 0 : ExitFailed;
}

int Run(const std::vector<std::string> &args) {
  // Before any thread starts (the renderer's): each inherits the blocked signals.
  TSignalWatch signals({SIGTERM, SIGINT, SIGUSR1});
  std::vector<std::string> complaints;
  const TWallpaperOptions options = LoadWallpaperOptions(args, complaints);
  for (const std::string &complaint : complaints) TellUser(complaint);
  if (AnswerHelpOrVersion(Program, options.Help, options.Version, WallpaperHelpText())) return 0;
  if (options.Restore) return Restore();
  if (options.Command != TWallpaperCommand::None)
    throw TUsageError(std::string(WallpaperCommandWord(options.Command)) + ": not built yet");
  const TInstanceLock lock = TakeInstanceLock();
  if (!lock.Lock.Held() && !lock.Path.empty()) {
    std::cerr << ProgramName << ": another chromulet-wallpaper already runs in this session"
              << (lock.Holder > 0 ? " (process " + std::to_string(lock.Holder) + ")" : std::string())
              << "; only one runs at a time\n";
    return ExitAlreadyRunning;
  }
  const std::string stateFolder = WallpaperStateFolder();
  TPictureMaker pictures(ResolvePictureSettings(options), options.Seed, options.Span, stateFolder);
  const std::unique_ptr<TBackend> backend =
      OpenBackend(options.Desktop, pictures, TBackendSettings{options.Fade, options.LockScreen});
  TPictureTimer timer(options.Duration);
  TChanges changes(*backend, pictures, timer, stateFolder);
  changes.Start();

  for (;;) {
    if (!Attempt([&] { backend->BeforeWait(); })) changes.Failed();
    std::vector<pollfd> waits = {{signals.Descriptor(), POLLIN, 0}, {timer.Descriptor(), POLLIN, 0}};
    for (const int fd : backend->Descriptors()) waits.push_back({fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for events");
    const bool fired = timer.Expired();
    bool next = false;
    while (const int signal = signals.Take()) {
      if (signal != SIGUSR1) return 0;
      next = true;
    }
    bool displayReady = false;
    for (size_t i = 2; i < waits.size(); ++i) displayReady = displayReady || waits[i].revents != 0;
    if (!Attempt([&] { backend->AfterWait(displayReady); })) changes.Failed();
    if (next)
      changes.Next();
    else if (fired)
      changes.TimerFired();
    changes.AfterTurn();
  }
}

}  // namespace

int main(int argc, char **argv) { return RunProgram(Program, argc, argv, Run); }
