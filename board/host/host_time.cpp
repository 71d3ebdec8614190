// The host's monotonic clock and sleeps (see host_time.h).
#include "host/host_time.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/host_check.h"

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
  // pause returns only when a signal's handler has run, with EINTR.
  BOARD_HOST_CHECK(pause() == -1 && errno == EINTR);
}

}  // namespace board
