// The changes of the pictures while the program runs. See Changes.h.

#include "wallpaper/Changes.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "files/Files.h"
#include "wallpaper/History.h"

namespace {

// After a change that failed: how soon it is tried again, and how often
// before the next picture waits for its usual time.
constexpr int RetrySeconds = 5;
// Done() counts failures: the first three in a row each bring another try after 5 seconds, the
// fourth clears the count and no quick retry follows.
constexpr int QuickRetries = 3;
constexpr char PauseName[] = "paused";
// A pause's record is one line of the history; anything longer is not one.
constexpr uint64_t MaxPauseBytes = 1 << 20;

int64_t Micros(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

TPictureTimer::TPictureTimer(int seconds) : Seconds(seconds) {
  Fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (Fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make a timer");
  Restart();
}

TPictureTimer::~TPictureTimer() { close(Fd); }

void TPictureTimer::FireIn(double seconds) {
  // A zero it_value would disarm the timer instead of firing it, hence the floor of one
  // millisecond.
  const auto first = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(std::max(seconds, 0.001)));
  itimerspec every{};
  every.it_value.tv_sec = static_cast<time_t>(first.count() / 1000000000);
  every.it_value.tv_nsec = static_cast<long>(first.count() % 1000000000);
  every.it_interval.tv_sec = Seconds;
  timerfd_settime(Fd, 0, &every, nullptr);
  // The timer runs on the monotonic clock, but the time given to the user is wall-clock time,
  // worked out here as the timer is set.
  FiresAt = Micros(std::chrono::system_clock::now()) +
            std::chrono::duration_cast<std::chrono::microseconds>(first).count();
}

void TPictureTimer::Stop() {
  const itimerspec never{};
  timerfd_settime(Fd, 0, &never, nullptr);
  Expired();
  FiresAt = 0;
}

bool TPictureTimer::Expired() {
  uint64_t count = 0;
  if (read(Fd, &count, sizeof count) != static_cast<ssize_t>(sizeof count) || count == 0) return false;
  // `count` is the number of expiries since the last read: with 600 seconds between pictures and a
  // count of 2, the next time moves on by 1200 seconds.
  if (FiresAt != 0) FiresAt += static_cast<int64_t>(count) * Seconds * 1000000;
  return true;
}

// PausePath reads the StateFolder member, which is declared before it and so already set; the
// parameter has been moved from.
TChanges::TChanges(TPictureMaker &pictures, TPictureTimer &timer, std::string stateFolder)
    : Pictures(pictures),
      Timer(timer),
      StateFolder(std::move(stateFolder)),
      PausePath(StateFolder.empty() ? std::string() : StateFolder + "/" + PauseName) {}

void TChanges::HoldKeptPause() {
  if (const std::optional<THistoryEntry> held = KeptPause()) {
    Pictures.Hold(*held);
    Paused = true;
    KeptText = FormatHistoryLine(*held);
  }
}

void TChanges::Start(TBackend &backend) {
  Backend = &backend;
  Done(Attempt([this] { Backend->Start(); }));
}

// The pause the last run kept, where it kept one that reads.
std::optional<THistoryEntry> TChanges::KeptPause() {
  if (PausePath.empty() || !EntryExists(PausePath)) return std::nullopt;
  try {
    std::string text = ReadRegularTextFile(PausePath, MaxPauseBytes);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (std::optional<THistoryEntry> entry = ParseHistoryLine(text); entry && !entry->Pictures.empty())
      return entry;
    TellOnce("the pause kept in " + PausePath + " does not read; the pictures go on");
  } catch (const TFileError &e) {
    TellOnce("cannot read the pause kept in " + e.Path() + ": " + FileErrorText(e.Error()) +
             "; the pictures go on");
  }
  return std::nullopt;
}

void TChanges::Failed() { Done(false); }

void TChanges::TimerFired() {
  const bool retry = std::exchange(Retry, false), waiting = std::exchange(Waiting, false);
  // A waiting change had its step settled before it was put off, and a retry while paused must
  // keep the held pictures, so neither plans a step. Unpaused, a retry plans forward like an
  // ordinary expiry; paused with nothing pending, the expiry does nothing.
  if (waiting || (Paused && retry)) {
    Change();
  } else if (!Paused) {
    Pictures.Plan(TStep::Forward);
    Change();
  }
}

void TChanges::Next() {
  Pictures.Plan(TStep::Forward);
  Change();
}

bool TChanges::Previous() {
  if (!Pictures.Plan(TStep::Back)) return false;
  Change();
  return true;
}

void TChanges::Pause() {
  if (Paused) return;
  Paused = true;
  // A put-off change or a retry still needs the timer, even while paused; Done() stops it once
  // that is settled.
  if (!Waiting && !Retry) Timer.Stop();
  KeepPause();
}

void TChanges::Resume() {
  if (!Paused) return;
  Paused = false;
  // Forgotten along with the file, or pausing again on the same pictures would write nothing.
  KeptText.clear();
  if (!Waiting) Timer.Restart();
  if (PausePath.empty()) return;
  try {
    RemoveFile(PausePath);
  } catch (const TFileError &e) {
    TellOnce("cannot remove the pause kept in " + e.Path() + ": " + FileErrorText(e.Error()));
  }
}

bool TChanges::AfterTurn() {
  if (!Pictures.TakeChangeShown()) return false;
  // Pictures can change while paused, through Next() or Previous(), so the record follows what is
  // shown now.
  if (Paused) KeepPause();
  return true;
}

TChangesState TChanges::State() const {
  return {Paused, Pictures.Shown(), Paused && !Waiting ? 0 : Timer.NextMicros()};
}

// Asks the back end for the planned pictures, unless the display's shortest
// time between them has not passed: then once it has.
void TChanges::Change() {
  const double gap = Backend->MinimumSecondsBetweenPictures();
  const double since = std::chrono::duration<double>(TClock::now() - LastChange).count();
  // With a shortest time of 2 seconds and 0.5 passed, the timer is set to 1.5. Before the first
  // successful change LastChange holds no time, so nothing is held back.
  if (Changed && since < gap) {
    Waiting = true;
    Timer.FireIn(gap - since);
    return;
  }
  Done(Attempt([this] { Backend->NextPictures(); }));
}

void TChanges::Done(bool changed) {
  if (changed) {
    Changed = true;
    LastChange = TClock::now();
  }
  if (changed || Retries >= QuickRetries) {
    Retries = 0;
    Retry = false;
    if (Paused)
      Timer.Stop();
    else
      Timer.Restart();
  } else {
    ++Retries;
    Retry = true;
    Timer.FireIn(RetrySeconds);
  }
}

// Paused: the pictures shown are kept, so that a new run shows them again.
void TChanges::KeepPause() {
  if (PausePath.empty()) return;
  const THistoryEntry shown = Pictures.ShownEntry();
  if (shown.Pictures.empty()) return;
  const std::string text = FormatHistoryLine(shown);
  // Skips the write when this line was the last one kept. KeptText is set only after a successful
  // write, so a failed one is tried again at the next call.
  if (text == KeptText) return;
  try {
    MakeFolders(StateFolder);
    ReplaceFileContents(PausePath, text, TLockedFolder::Refuse);
    KeptText = text;
  } catch (const TFileError &e) {
    TellOnce("cannot keep the pause in " + e.Path() + ": " + FileErrorText(e.Error()) +
             "; it lasts until the program ends");
  }
}

void TChanges::TellOnce(const std::string &line) {
  // Compares whole lines, so the same fault with another path or error text is told again.
  if (std::find(Told.begin(), Told.end(), line) != Told.end()) return;
  Told.push_back(line);
  TellUser(line);
}
