// Board clock: virtual and real time (see board_clock.h).
#include "time/board_clock.h"

#include <cerrno>
#include <ctime>

#include "host/host_check.h"
#include "host/host_output.h"

namespace board {

namespace {

// Charges that put the board this far ahead of the host are slept off at once in
// real mode, so that real time stays real while tiny charges stay cheap.
constexpr BoardTime kRealTimeSlack = 1 * kMillisecond;

std::int64_t host_monotonic_ns() {
  timespec ts{};
  BOARD_HOST_CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

}  // namespace

BoardClock::BoardClock(ClockMode mode) : mode_(mode) {
  if (mode_ == ClockMode::real) {
    host_origin_ns_ = host_monotonic_ns();
  }
}

BoardTime BoardClock::host_elapsed() const { return host_monotonic_ns() - host_origin_ns_; }

// Board time moves only by charges and idle jumps, in both modes. In real mode the
// host's own computing time is not board time: counting it would let a slow or
// loaded host (an emulator, a busy machine) change what the console shows.
BoardTime BoardClock::now() { return now_; }

void BoardClock::charge(BoardTime duration) {
  now_ += duration;
  if (mode_ == ClockMode::real && now_ - host_elapsed() > kRealTimeSlack) {
    sleep_host_until(now_);
  }
}

void BoardClock::idle_until(BoardTime when) {
  if (when <= now_) {
    return;
  }
  if (mode_ == ClockMode::real && !sleep_host_until(when)) {
    return;  // a stop signal came: the board notices it before going on
  }
  now_ = when;
}

bool BoardClock::sleep_host_until(BoardTime when) const {
  // What the console holds back goes out before the host sleeps.
  HostOutput::the().flush_console();
  const std::int64_t target = host_origin_ns_ + when;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(target / kSecond);
  ts.tv_nsec = static_cast<long>(target % kSecond);
  const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
  BOARD_HOST_CHECK(rc == 0 || rc == EINTR);
  return rc == 0;
}

}  // namespace board
