/*
 * Turns SIGTERM and SIGINT into bytes that an event loop can wait for. The handler sends through
 * WritingEnd, a global because a handler gets no argument of ours, and the loop passes the
 * returned end to StopSignalCame.
 */
#include "saver/StopSignals.h"

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

constexpr int StopSignalList[] = {SIGTERM, SIGINT};

// The writing end, for the handler.
volatile sig_atomic_t WritingEnd = -1;

extern "C" void OnStopSignal(int) {
  const int savedErrno = errno;
  const char byte = 1;
  // A full buffer already holds a byte: nothing is lost when this fails.
  (void)send(WritingEnd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  errno = savedErrno;
}

}  // namespace

int InstallStopSignals() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make the signal socket pair");
  // Set before the handlers go in, so none of them can run with -1.
  WritingEnd = ends[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : StopSignalList) sigaction(signal, &action, nullptr);
  return ends[0];
}

// Several signals since the last call count as one.
bool StopSignalCame(int descriptor) {
  char bytes[16];
  bool came = false;
  while (recv(descriptor, bytes, sizeof bytes, MSG_DONTWAIT) > 0) came = true;
  return came;
}
