// The host's monotonic clock and sleeps (see host_time.h).
#include "host/host_time.h"

#include <signal.h>

#include <cerrno>
#include <ctime>

#include "host/host_check.h"
#include "host/host_output.h"
#include "host/host_signals.h"

namespace board {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

std::int64_t host_monotonic_ns() {
  timespec ts{};
  BOARD_HOST_CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

bool host_sleep_until(std::int64_t deadline_ns) {
  // What the console holds back goes out before the host sleeps.
  HostOutput::the().flush_console();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadline_ns / kNanosecondsPerSecond);
  ts.tv_nsec = static_cast<long>(deadline_ns % kNanosecondsPerSecond);
  const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  if (rc != 0 && rc != EINTR) {
    errno = rc;  // clock_nanosleep returns its error rather than setting errno
    host_check_failed("clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, ...)", __FILE__, __LINE__);
  }
  return rc == 0;
}

void host_wait_for_signal() {
  HostOutput::the().flush_console();
  // The stop signals are blocked while the flag is looked at, and sigsuspend
  // unblocks them and waits in one step: a signal that comes between the look and
  // the wait is not lost until some later signal.
  sigset_t stop_signals;
  sigset_t previous;
  BOARD_HOST_CHECK(sigemptyset(&stop_signals) == 0 && sigaddset(&stop_signals, SIGINT) == 0 &&
                   sigaddset(&stop_signals, SIGTERM) == 0);
  BOARD_HOST_CHECK(sigprocmask(SIG_BLOCK, &stop_signals, &previous) == 0);
  if (stop_signal() == 0) {
    // sigsuspend returns only when a signal's handler has run, with EINTR.
    BOARD_HOST_CHECK(sigsuspend(&previous) == -1 && errno == EINTR);
  }
  BOARD_HOST_CHECK(sigprocmask(SIG_SETMASK, &previous, nullptr) == 0);
}

}  // namespace board
