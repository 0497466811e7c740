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
// After a change that failed: how soon it is tried again, and how often
// before the next picture waits for its usual time.
constexpr int RetrySeconds = 5;
constexpr int QuickRetries = 3;

using TClock = std::chrono::steady_clock;

// The timer of the next picture: every `seconds`, counted anew from each
// picture shown early; or once sooner, then every `seconds` from there.
class TPictureTimer {
 public:
  explicit TPictureTimer(int seconds) : Seconds(seconds) {
    Fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (Fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make a timer");
    Restart();
  }
  ~TPictureTimer() { close(Fd); }
  TPictureTimer(const TPictureTimer &) = delete;
  TPictureTimer &operator=(const TPictureTimer &) = delete;

  int Descriptor() const { return Fd; }
  void Restart() { FireIn(Seconds); }
  void FireIn(double seconds) {
    const auto first = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(seconds, 0.001)));
    itimerspec every{};
    every.it_value.tv_sec = static_cast<time_t>(first.count() / 1000000000);
    every.it_value.tv_nsec = static_cast<long>(first.count() % 1000000000);
    every.it_interval.tv_sec = Seconds;
    timerfd_settime(Fd, 0, &every, nullptr);
  }
  // Whether the time came since the last look.
  bool Expired() {
    uint64_t count = 0;
    return read(Fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
  }

 private:
  int Seconds;
  int Fd = -1;
};

// Runs a call of the back end; a fault that passes is told in one line and
// gives false, and the program goes on.
template <typename TCall>
bool Attempt(TCall &&call) {
  try {
    call();
    return true;
  } catch (const TPassingFault &e) {
    TellUser(std::string(e.what()) + "; the pictures wait for the next change");
  } catch (const std::bad_alloc &) {
    TellUser("not enough memory for the pictures; they wait for the next change");
  }
  return false;
}

// The changes of the pictures: when the back end is asked for the next, and
// when a change that failed is tried again.
class TChanges {
 public:
  TChanges(TBackend &backend, TPictureTimer &timer) : Backend(backend), Timer(timer) {}

  void Start() {
    Done(Attempt([this] { Backend.Start(); }));
  }

  // A fault met between changes (an output that came, a fade's frame): the
  // next pictures are tried soon.
  void Failed() { Done(false); }

  void Next() {
    const double gap = Backend.MinimumSecondsBetweenPictures();
    const double since = std::chrono::duration<double>(TClock::now() - LastChange).count();
    if (Changed && since < gap) {
      Timer.FireIn(gap - since);
      return;
    }
    Done(Attempt([this] { Backend.NextPictures(); }));
  }

 private:
  void Done(bool changed) {
    if (changed) {
      Changed = true;
      LastChange = TClock::now();
    }
    if (changed || Retries >= QuickRetries) {
      Retries = 0;
      Timer.Restart();
    } else {
      ++Retries;
      Timer.FireIn(RetrySeconds);
    }
  }

  TBackend &Backend;
  TPictureTimer &Timer;
  bool Changed = false;  // a change was made: LastChange holds its time
  TClock::time_point LastChange;
  int Retries = 0;
};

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
  TPictureMaker pictures(ResolvePictureSettings(options), options.Seed, options.Span, WallpaperStateFolder());
  const std::unique_ptr<TBackend> backend =
      OpenBackend(options.Desktop, pictures, TBackendSettings{options.Fade, options.LockScreen});
  TPictureTimer timer(options.Duration);
  TChanges changes(*backend, timer);
  changes.Start();

  for (;;) {
    if (!Attempt([&] { backend->BeforeWait(); })) changes.Failed();
    std::vector<pollfd> waits = {{signals.Descriptor(), POLLIN, 0}, {timer.Descriptor(), POLLIN, 0}};
    for (const int fd : backend->Descriptors()) waits.push_back({fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for events");
    bool next = timer.Expired();
    while (const int signal = signals.Take()) {
      if (signal != SIGUSR1) return 0;
      next = true;
    }
    bool displayReady = false;
    for (size_t i = 2; i < waits.size(); ++i) displayReady = displayReady || waits[i].revents != 0;
    if (!Attempt([&] { backend->AfterWait(displayReady); })) changes.Failed();
    if (next) changes.Next();
  }
}

}  // namespace

int main(int argc, char **argv) { return RunProgram(Program, argc, argv, Run); }
