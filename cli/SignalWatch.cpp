/*
 * Delivers chosen signals as return values instead of through handlers, by blocking them and
 * reading them from a descriptor. Wait sleeps on that descriptor and on an event counter that Wake
 * raises, then lets Take collect at most one signal. A result of 0 means no signal was pending,
 * whether the wait timed out, was woken or was interrupted.
 */
#include "cli/SignalWatch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

[[noreturn]] void Refused(int error, const char *what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

TSignalWatch::TSignalWatch(const std::vector<int> &watched) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : watched)
    if (sigaddset(&set, signal) != 0) Refused(errno, "cannot watch the signal");
  // A signal must be blocked to stay pending for the descriptor instead of taking its usual
  // action. The mask covers the calling thread and threads it starts later, so the watch should be
  // made before other threads.
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, nullptr); error != 0)
    Refused(error, "cannot block the signals");
  Signals = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (Signals < 0) Refused(errno, "cannot make the signal descriptor");
  Wakes = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (Wakes < 0) {
    // The errno value is saved because close may overwrite it. Signals is closed by hand since a
    // throwing constructor never reaches the destructor.
    const int error = errno;
    close(Signals);
    Refused(error, "cannot make the wake-up descriptor");
  }
}

TSignalWatch::~TSignalWatch() {
  close(Wakes);
  close(Signals);
}

int TSignalWatch::Take() {
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t got = read(Signals, &info, sizeof info);
    if (got == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN) Refused(errno, "cannot read the signal descriptor");
    // Nothing pending: the descriptor is non-blocking, so an empty one gives EAGAIN rather than a
    // wait.
    return 0;
  }
}

int TSignalWatch::Wait(std::chrono::milliseconds timeout) {
  pollfd watched[] = {{Signals, POLLIN, 0}, {Wakes, POLLIN, 0}};
  // poll takes a negative timeout as "wait forever" and holds it in an int, so negative values
  // become 0 and huge ones are capped.
  const auto milliseconds =
      std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, std::numeric_limits<int>::max());
  if (poll(watched, 2, static_cast<int>(milliseconds)) < 0 && errno != EINTR)
    Refused(errno, "cannot wait for signals");
  // Several Wake calls add up in one counter and a single read resets it, so together they end one
  // Wait. After an interrupted poll, revents is still 0 and this is skipped.
  if (watched[1].revents & POLLIN) {
    uint64_t count = 0;
    // Empties the counter; a Wake() after this read ends the next Wait.
    if (read(Wakes, &count, sizeof count) < 0 && errno != EAGAIN && errno != EINTR)
      Refused(errno, "cannot read the wake-up descriptor");
  }
  // Runs whatever ended the wait, so a signal arriving together with a wake-up is still returned.
  return Take();
}

void TSignalWatch::Wake() {
  const uint64_t one = 1;
  // Fails only when the counter is full, and then a wake-up is waiting already.
  (void)!write(Wakes, &one, sizeof one);
}
