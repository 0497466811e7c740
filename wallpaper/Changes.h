#pragma once
// The changes of the pictures while chromulet-wallpaper runs: when the back
// end is asked for the next ones (the timer, SIGUSR1, the user's commands),
// a change that failed tried again soon, the display's shortest time between
// pictures kept, stepping back and forth through the history, and the pause
// that lasts: paused, the program keeps "paused" in its state folder with
// the pictures shown, and a new run shows exactly those again and stays
// paused until it is resumed.

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "wallpaper/Backend.h"
#include "wallpaper/Pictures.h"

// The timer of the next picture: every `seconds`, counted anew from each
// picture shown early; or once sooner, then every `seconds` from there; or
// stopped.
class TPictureTimer {
 public:
  explicit TPictureTimer(int seconds);
  ~TPictureTimer();
  TPictureTimer(const TPictureTimer &) = delete;
  TPictureTimer &operator=(const TPictureTimer &) = delete;

  int Descriptor() const { return Fd; }
  void Restart() { FireIn(Seconds); }
  void FireIn(double seconds);
  void Stop();
  // Whether the time came since the last look.
  bool Expired();
  // When it fires next, in microseconds since the Unix epoch, as it was set
  // (the same value until it is set again); 0 stopped.
  int64_t NextMicros() const { return FiresAt; }

 private:
  int Seconds;
  int Fd = -1;
  int64_t FiresAt = 0;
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

// What the user's commands see.
struct TChangesState {
  bool Paused = false;
  std::vector<TShownPicture> Pictures;
  int64_t NextChangeMicros = 0;  // 0 while paused
};

class TChanges {
 public:
  // `stateFolder` keeps the pause (empty: a pause lasts for the run only).
  TChanges(TPictureMaker &pictures, TPictureTimer &timer, std::string stateFolder);

  // Before the back end opens (one whose outputs come with its display's
  // events gives them their first pictures as it opens): where the last run
  // was paused, the pictures it showed are the first, and the pause goes on.
  void HoldKeptPause();
  // The first pictures, on the back end now open; every later change is
  // asked of it.
  void Start(TBackend &backend);
  // A fault met between changes (an output that came, a fade's frame): the
  // next pictures are tried soon.
  void Failed();
  // The timer fired.
  void TimerFired();
  // The next pictures now (SIGUSR1, the command next): the history's next
  // change after a step back, else fresh ones. Paused, the pause goes on.
  void Next();
  // The change before the one shown; false where the history has none.
  bool Previous();
  void Pause();
  void Resume();

  // After each turn of the program's loop: whether a change has finished
  // showing since the last call. Paused, the pause then keeps its pictures.
  bool AfterTurn();
  TChangesState State() const;

 private:
  using TClock = std::chrono::steady_clock;
  void Change();
  void Done(bool changed);
  void KeepPause();
  std::optional<THistoryEntry> KeptPause();
  void TellOnce(const std::string &line);

  TBackend *Backend = nullptr;  // from Start on
  TPictureMaker &Pictures;
  TPictureTimer &Timer;
  std::string StateFolder, PausePath;
  bool Paused = false;
  bool Changed = false;  // a change was made: LastChange holds its time
  bool Waiting = false;  // a change asked for waits for the display's shortest time
  bool Retry = false;    // a change failed and is tried again soon
  TClock::time_point LastChange;
  int Retries = 0;
  std::string KeptText;  // the pause kept in the state folder, as written
  std::vector<std::string> Told;
};
