// The host's monotonic clock and sleeps (see host_time.h).
#include "host/host_time.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

#include "host/host_check.h"
#include "host/host_output.h"
#include "host/host_signals.h"

namespace board {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Blocks the stop signals while it lives. A sleep looks at the stop flag with them
// blocked and then waits with them unblocked in one step (ppoll, sigsuspend), so
// that a signal that comes between the look and the wait ends the wait at once
// rather than being noticed only after it.
class StopSignalsBlocked final {
 public:
  StopSignalsBlocked() {
    sigset_t stop_signals;
    BOARD_HOST_CHECK(sigemptyset(&stop_signals) == 0 && sigaddset(&stop_signals, SIGINT) == 0 &&
                     sigaddset(&stop_signals, SIGTERM) == 0);
    BOARD_HOST_CHECK(sigprocmask(SIG_BLOCK, &stop_signals, &previous_) == 0);
  }
  ~StopSignalsBlocked() { BOARD_HOST_CHECK(sigprocmask(SIG_SETMASK, &previous_, nullptr) == 0); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  // The mask as it was, under which a wait lets the stop signals in.
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

}  // namespace

std::int64_t host_monotonic_ns() {
  timespec ts{};
  BOARD_HOST_CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

bool host_sleep_until(std::int64_t deadline_ns) {
  // What the console holds back goes out before the host sleeps. A stop signal
  // that comes while that write waits for a slow reader is seen just below.
  HostOutput::the().flush_console();
  const StopSignalsBlocked blocked;
  for (;;) {
    if (stop_signal() != 0) {
      return false;
    }
    const std::int64_t left = deadline_ns - host_monotonic_ns();
    if (left <= 0) {
      return true;
    }
    const timespec timeout{static_cast<time_t>(left / kNanosecondsPerSecond),
                           static_cast<long>(left % kNanosecondsPerSecond)};
    if (ppoll(nullptr, 0, &timeout, &blocked.previous()) < 0) {
      BOARD_HOST_CHECK(errno == EINTR);
      return false;  // a handler ran: the board looks at what it asked for
    }
  }
}

void host_wait_for_signal() {
  HostOutput::the().flush_console();
  const StopSignalsBlocked blocked;
  if (stop_signal() == 0) {
    // sigsuspend returns only when a signal's handler has run, with EINTR.
    BOARD_HOST_CHECK(sigsuspend(&blocked.previous()) == -1 && errno == EINTR);
  }
}

}  // namespace board
