// The signal watch with real signals: each case runs in a child process of
// its own, which blocks the signals for good and which a signal the watch
// failed to hold would end (the case then fails with the child's fate).

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "cli/SignalWatch.h"
#include "tests/common/SystemFaults.h"

namespace {

using systemfaults::RunInChild;
using systemfaults::TChildOutcome;

// Long enough never to end on its own: a wait that is not ended by what the
// case does hangs until the child's time runs out, and the case fails.
constexpr auto Forever = std::chrono::hours(1);
constexpr unsigned ChildSeconds = 30;

bool Readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

std::string Name(int signal) { return signal == 0 ? "none" : sigabbrev_np(signal); }

class TSignalWatchArrival : public testing::TestWithParam<int> {};

// kill() to the process: the signal ends nothing, makes the descriptor
// readable and is taken once, by its number.
TEST_P(TSignalWatchArrival, KilledSignalIsTakenFromTheDescriptor) {
  const int signal = GetParam();
  const TChildOutcome outcome = RunInChild(
      [signal] {
        TSignalWatch watch({SIGTERM, SIGINT, SIGHUP, SIGUSR1});
        std::string report = Readable(watch.Descriptor()) ? "readable before; " : "";
        if (kill(getpid(), signal) != 0) return std::string("kill failed");
        report += Readable(watch.Descriptor()) ? "readable; " : "not readable; ";
        report += "took " + Name(watch.Take());
        report += ", then " + Name(watch.Take());
        report += Readable(watch.Descriptor()) ? "; still readable" : "";
        return report;
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "readable; took " + Name(signal) + ", then none");
}

INSTANTIATE_TEST_SUITE_P(Signals, TSignalWatchArrival, testing::Values(SIGTERM, SIGINT, SIGHUP, SIGUSR1),
                         [](const auto &testInfo) { return std::string(sigabbrev_np(testInfo.param)); });

TEST(SignalWatch, WaitGivesEachPendingSignalOnce) {
  const TChildOutcome outcome = RunInChild(
      [] {
        TSignalWatch watch({SIGTERM, SIGINT});
        kill(getpid(), SIGTERM);
        kill(getpid(), SIGINT);
        kill(getpid(), SIGTERM);  // merged with the one still pending
        std::string report;
        for (int i = 0; i < 3; ++i) report += Name(watch.Wait(std::chrono::milliseconds(0))) + " ";
        return report;
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "INT TERM none ");
}

// A shell starts a background job with SIGINT ignored; blocked, the signal is
// kept for the watch all the same.
TEST(SignalWatch, SignalIgnoredBeforeTheWatchStillArrives) {
  const TChildOutcome outcome = RunInChild(
      [] {
        std::signal(SIGINT, SIG_IGN);
        TSignalWatch watch({SIGINT});
        kill(getpid(), SIGINT);
        return Name(watch.Take());
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "INT");
}

// A thread started after the watch inherits the mask: the kernel finds no
// thread to hand a process-wide signal to, and the watch gets it, here in the
// thread that waits.
TEST(SignalWatch, ThreadsStartedAfterTheWatchLeaveTheSignalToIt) {
  const TChildOutcome outcome = RunInChild(
      [] {
        TSignalWatch watch({SIGTERM, SIGUSR1});
        std::string report;
        std::thread waiter([&] {
          sigset_t blocked;
          pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
          report = sigismember(&blocked, SIGUSR1) == 1 ? "blocked in the thread, " : "open in the thread, ";
          report += "took " + Name(watch.Wait(Forever));
        });
        kill(getpid(), SIGUSR1);
        waiter.join();
        return report;
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "blocked in the thread, took USR1");
}

// The batch runner's workers wake its main thread: Wake() from another thread
// ends a wait with no signal, and a wake-up never hides a signal.
TEST(SignalWatch, WakeEndsAWaitWithoutASignal) {
  const TChildOutcome outcome = RunInChild(
      [] {
        TSignalWatch watch({SIGTERM});
        std::thread waker([&] { watch.Wake(); });
        std::string report = Name(watch.Wait(Forever));
        waker.join();
        watch.Wake();
        watch.Wake();
        kill(getpid(), SIGTERM);
        report += ", " + Name(watch.Wait(Forever));
        report += Readable(watch.Descriptor()) ? ", signal left" : "";
        return report;
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "none, TERM");
}

// Once the watch is gone a signal stays pending: a program that has taken a
// stop signal ends with its own exit status, not by a second signal.
TEST(SignalWatch, SignalsStayBlockedAfterTheWatch) {
  const TChildOutcome outcome = RunInChild(
      [] {
        {
          TSignalWatch watch({SIGTERM});
        }
        kill(getpid(), SIGTERM);
        sigset_t pending;
        sigpending(&pending);
        return std::string(sigismember(&pending, SIGTERM) == 1 ? "pending" : "not pending");
      },
      ChildSeconds);
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "pending");
}

}  // namespace
