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
#include <ctime>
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
#include "wallpaper/AfterChange.h"
#include "wallpaper/Backend.h"
#include "wallpaper/Changes.h"
#include "wallpaper/Instance.h"
#include "wallpaper/PictureFiles.h"
#include "wallpaper/WallpaperOptions.h"
#include "wallpaper/control/ControlClient.h"
#include "wallpaper/control/ControlService.h"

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

// The interface on the session bus, answered through the changes. Each
// answer publishes what changed before it is sent.
class TControl : public TControlHandler {
 public:
  explicit TControl(TPictureMaker &pictures) : Pictures(pictures) {}
  void Attach(TChanges &changes, TControlService *service) {
    Changes = &changes;
    Service = service;
    Publish();
  }
  void Publish() {
    if (Service == nullptr || Changes == nullptr) return;
    const TChangesState state = Changes->State();
    Service->Publish({state.Paused, state.Pictures, state.NextChangeMicros});
  }

  void Next() override {
    Answer([this] { Changes->Next(); });
  }
  bool Previous() override {
    bool stepped = false;
    Answer([&] { stepped = Changes->Previous(); });
    return stepped;
  }
  void Pause() override {
    Answer([this] { Changes->Pause(); });
  }
  void Resume() override {
    Answer([this] { Changes->Resume(); });
  }
  std::vector<std::string> Keep() override {
    const std::vector<TPicture> shown = Pictures.ShownPictures();
    if (shown.empty()) throw TPassingFault("no picture is shown yet");
    return KeepPictures(shown, KeptPicturesFolder(), std::time(nullptr));
  }

 private:
  template <typename TCall>
  void Answer(TCall &&call) {
    if (Changes == nullptr) throw TPassingFault("the pictures have not started yet");
    call();
    Publish();
  }

  TPictureMaker &Pictures;
  TChanges *Changes = nullptr;
  TControlService *Service = nullptr;
};

// Where the interface cannot be offered (no session bus), the program runs
// without it and says so once.
void TellNoControl(const std::string &why) {
  TellUser(why + "; it runs without its interface on the session bus, out of the commands' reach");
}

// The running program: everything its loop waits on.
struct TRunning {
  TSignalWatch &Signals;
  TBackend &Backend;
  TPictureMaker &Pictures;
  TPictureTimer &Timer;
  TChanges &Changes;
  TAfterChange &After;
  TControlService *Service;
  TControl &Control;

  // One wait and what came; false where a signal ends the program.
  bool Turn() {
    if (!Attempt([&] { Backend.BeforeWait(); })) Changes.Failed();
    std::vector<pollfd> waits = {
        {Signals.Descriptor(), POLLIN, 0}, {Timer.Descriptor(), POLLIN, 0}, {After.Descriptor(), POLLIN, 0}};
    const size_t serviceFrom = waits.size();
    if (Service != nullptr)
      for (const int fd : Service->Descriptors()) waits.push_back({fd, POLLIN, 0});
    const size_t backendFrom = waits.size();
    for (const int fd : Backend.Descriptors()) waits.push_back({fd, POLLIN, 0});
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for events");
    const bool fired = Timer.Expired();
    bool next = false;
    while (const int signal = Signals.Take()) {
      if (signal == SIGCHLD)
        After.ChildEnded();
      else if (signal == SIGUSR1)
        next = true;
      else
        return false;
    }
    if (waits[2].revents != 0) After.Handle();
    if (Readable(waits, serviceFrom, backendFrom)) Service->Dispatch();
    const bool displayReady = Readable(waits, backendFrom, waits.size());
    if (!Attempt([&] { Backend.AfterWait(displayReady); })) Changes.Failed();
    if (next)
      Changes.Next();
    else if (fired)
      Changes.TimerFired();
    if (Changes.AfterTurn()) After.Changed(Pictures.ShownPictures());
    Control.Publish();
    return true;
  }

  static bool Readable(const std::vector<pollfd> &waits, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (waits[i].revents != 0) return true;
    return false;
  }
};

// Refuses a second chromulet-wallpaper in the session: one line, naming the
// one that runs.
bool AnotherRuns(const TInstanceLock &lock) {
  if (lock.Lock.Held() || lock.Path.empty()) return false;
  std::cerr << ProgramName << ": another chromulet-wallpaper already runs in this session"
            << (lock.Holder > 0 ? " (process " + std::to_string(lock.Holder) + ")" : std::string())
            << "; only one runs at a time\n";
  return true;
}

int Show(const TWallpaperOptions &options, TSignalWatch &signals) {
  const TInstanceLock lock = TakeInstanceLock();
  if (AnotherRuns(lock)) return ExitAlreadyRunning;
  const std::string stateFolder = WallpaperStateFolder();
  TPictureMaker pictures(ResolvePictureSettings(options), options.Seed, options.Span, stateFolder);
  TPictureTimer timer(options.Duration);
  TChanges changes(pictures, timer, stateFolder);
  // A kept pause is held before the display opens: a back end may show its
  // first pictures as it opens.
  changes.HoldKeptPause();
  // The session's name before the display: a second one, refused, draws
  // nothing and enters nothing in the history.
  TControl control(pictures);
  std::string noControl;
  std::unique_ptr<TControlService> service;
  try {
    service = TControlService::Open(control, noControl);
  } catch (const TControlNameTaken &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitAlreadyRunning;
  }
  // Where the display cannot work, that is the one line said.
  const std::unique_ptr<TBackend> backend =
      OpenBackend(options.Desktop, pictures, TBackendSettings{options.Fade, options.LockScreen});
  if (!service) TellNoControl(noControl);
  TAfterChange after(stateFolder, options.Exec);
  changes.Start(*backend);
  control.Attach(changes, service.get());
  TRunning running{signals, *backend, pictures, timer, changes, after, service.get(), control};
  while (running.Turn()) {
  }
  return 0;
}

int Run(const std::vector<std::string> &args) {
  // Before any thread starts (the renderer's, the bus's, the files'): each
  // inherits the blocked signals.
  TSignalWatch signals({SIGTERM, SIGINT, SIGUSR1, SIGCHLD});
  std::vector<std::string> complaints;
  const TWallpaperOptions options = LoadWallpaperOptions(args, complaints);
  for (const std::string &complaint : complaints) TellUser(complaint);
  if (AnswerHelpOrVersion(Program, options.Help, options.Version, WallpaperHelpText())) return 0;
  if (options.Restore) return Restore();
  if (options.Command != TWallpaperCommand::None)
    return RunControlCommand(options.Command, std::cout, std::cerr);
  return Show(options, signals);
}

}  // namespace

int main(int argc, char **argv) { return RunProgram(Program, argc, argv, Run); }
