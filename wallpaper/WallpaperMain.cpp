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

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/SignalWatch.h"
#include "cli/UsageError.h"
#include "settings/SettingsFile.h"
#include "wallpaper/Backend.h"
#include "wallpaper/DesktopSettings.h"
#include "wallpaper/WallpaperOptions.h"

#ifndef CHROMULET_VERSION
#error "CHROMULET_VERSION must be defined by the build"
#endif

namespace {

constexpr char ProgramName[] = "chromulet-wallpaper";
constexpr int ExitFailed = 1;

// The timer of the next picture: every `seconds`, counted anew from each
// picture shown early.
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
  void Restart() {
    itimerspec every{};
    every.it_value.tv_sec = Seconds;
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

int Run(const std::vector<std::string> &args) {
  // Before any thread starts (the renderer's): each inherits the blocked signals.
  TSignalWatch signals({SIGTERM, SIGINT, SIGUSR1});
  const TWallpaperOptions options = ParseWallpaperOptions(args);
  if (options.Help) {
    std::cout << WallpaperHelpText;
    return 0;
  }
  if (options.Version) {
    std::cout << ProgramName << " " << CHROMULET_VERSION << "\n";
    return 0;
  }
  if (options.Restore) {
    RestoreDesktopSettings(std::cout);
    return 0;
  }
  TPictureMaker pictures(ResolvePictureSettings(options), options.Seed, options.Span, WallpaperStateFolder());
  const std::unique_ptr<TBackend> backend =
      OpenBackend(options.Desktop, pictures, TBackendSettings{options.Fade, options.LockScreen});
  TPictureTimer timer(options.Duration);

  for (;;) {
    backend->BeforeWait();
    std::vector<pollfd> waits = {{signals.Descriptor(), POLLIN, 0}, {timer.Descriptor(), POLLIN, 0}};
    for (const int fd : backend->Descriptors()) waits.push_back({fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for events");
    bool next = timer.Expired();
    while (const int signal = signals.Take()) {
      if (signal == SIGUSR1) {
        next = true;
        timer.Restart();
      } else {
        return 0;
      }
    }
    bool displayReady = false;
    for (size_t i = 2; i < waits.size(); ++i) displayReady = displayReady || waits[i].revents != 0;
    backend->AfterWait(displayReady);
    if (next) backend->NextPictures();
  }
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitFailed;
  }
}
