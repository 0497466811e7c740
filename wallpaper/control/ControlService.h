#pragma once
// chromulet-wallpaper's interface on the session bus: the name
// io.github.chromulet.Wallpaper, the object /io/github/chromulet/Wallpaper
// and its interface io.github.chromulet.Wallpaper1
// (io.github.chromulet.Wallpaper1.xml says what each member does).
//
// The service lives in the program's own poll() loop, without GLib's main
// loop: GDBus hands it the calls in a main context of its own, whose
// descriptors the loop watches and which Dispatch() runs. It sets no timer,
// so nothing wakes the loop between pictures unless a caller does.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wallpaper/Faults.h"
#include "wallpaper/Pictures.h"

// The values of the interface's properties (TShownPicture: what one output
// shows, as the pictures' record keeps it).
struct TControlState {
  bool Paused = false;
  std::vector<TShownPicture> Pictures;
  int64_t NextChangeMicros = 0;  // the real-time clock's microseconds since the epoch; 0 while paused
  bool operator==(const TControlState &) const = default;
};

// What the running program does when asked; called from Dispatch(), and
// each method's reply is sent when it returns. A handler that changes the
// state publishes it (TControlService::Publish) before it returns, so that
// the next call already reads the new values. A TPassingFault it raises is
// the caller's D-Bus error with its message; any other exception is the
// caller's error too and leaves Dispatch() afterwards.
class TControlHandler {
 public:
  virtual ~TControlHandler() = default;
  virtual void Next() = 0;
  // False where the history holds nothing earlier.
  virtual bool Previous() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // The paths of the picture files written.
  virtual std::vector<std::string> Keep() = 0;
};

// Another process owns the name: the program refuses to start with this line.
class TControlNameTaken : public TBackendError {
 public:
  TControlNameTaken(const std::string &what, unsigned holder) : TBackendError(what), Holder(holder) {}
  unsigned Holder;  // its process id; 0 where the bus did not tell
};

class TControlService {
 public:
  // Connects to the session bus, puts the object there and takes the name
  // (without waiting in the name's queue). Where there is no session bus:
  // nullptr, and `why` says so. Where another process owns the name: raises
  // TControlNameTaken, which names that process. Another failure of the bus
  // raises TBackendError.
  static std::unique_ptr<TControlService> Open(TControlHandler &handler, std::string &why);
  ~TControlService();
  TControlService(const TControlService &) = delete;
  TControlService &operator=(const TControlService &) = delete;

  // The descriptors the loop's poll() watches for POLLIN, for the calls that
  // come. Asked anew before each poll().
  std::vector<int> Descriptors();
  // How long the service would have the loop wait at most, as Descriptors()
  // found it: -1, it keeps no timer (the loop needs no timeout for it).
  int TimeoutMs() const { return Timeout; }
  // After poll(): answers every call that came, calling the handler. Never
  // waits.
  void Dispatch();
  // The properties' new values. PropertiesChanged names those that differ
  // from the values published before, and is not sent where none differs.
  void Publish(const TControlState &state);

 private:
  struct TImpl;
  explicit TControlService(TControlHandler &handler);
  std::unique_ptr<TImpl> Impl;
  int Timeout = -1;
};
