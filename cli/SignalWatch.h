#pragma once
// Signals as events of the program's own loop. The watched signals are
// blocked and read from a signalfd: a descriptor that a poll() loop or a Qt
// socket notifier watches and that says which signal came. The program then
// acts on a signal in its loop, cleanly, and never inside a signal handler.
//
// The mask must hold in every thread, or the kernel hands a signal to a
// thread that has it unblocked, whose default action ends the process. So the
// watch is made in the main thread before any other thread starts (threads
// inherit their creator's mask), and the signals stay blocked after the
// watch ends: one that comes later is left pending and never acted on. A
// child process inherits the mask across exec; a program that starts one
// unblocks the signals in the child first.

#include <chrono>
#include <vector>

class TSignalWatch {
 public:
  // Blocks the `watched` signals in the calling thread and opens the
  // descriptors. Raises std::system_error when the system refuses them.
  explicit TSignalWatch(const std::vector<int> &watched);
  ~TSignalWatch();
  TSignalWatch(const TSignalWatch &) = delete;
  TSignalWatch &operator=(const TSignalWatch &) = delete;

  // Readable while a watched signal is pending (level-triggered: until
  // Take() has taken every one). Wake() leaves it as it is.
  int Descriptor() const { return Signals; }

  // The next watched signal that came, 0 when none is pending. Never blocks.
  int Take();

  // Waits until a watched signal comes, Wake() is called or `timeout`
  // passes. Gives the signal, 0 for the other two.
  int Wait(std::chrono::milliseconds timeout);

  // Ends the Wait in progress, or the next one, early. Any thread may call it.
  void Wake();

 private:
  int Signals = -1;  // the signalfd
  int Wakes = -1;    // an eventfd Wake() counts up and Wait() empties
};
