// Board clock: virtual and real time (see board_clock.h).
#include "time/board_clock.h"

#include <algorithm>

#include "host/host_time.h"

namespace board {

BoardClock::BoardClock(ClockMode mode) : mode_(mode) {
  if (mode_ == ClockMode::real) {
    host_origin_ns_ = host_monotonic_ns();
  }
}

BoardTime BoardClock::host_elapsed() const { return host_monotonic_ns() - host_origin_ns_; }

bool BoardClock::sleep_host_until(BoardTime when, HostWake wake) const {
  if (wake.items.empty() && !wake.deadline_ns) {
    return host_sleep_until(host_origin_ns_ + when);
  }
  const std::int64_t deadline = host_origin_ns_ + when;
  const bool board_first = !wake.deadline_ns || deadline <= *wake.deadline_ns;
  const HostWaitResult result = host_wait(wake.items, board_first ? deadline : *wake.deadline_ns);
  return result == HostWaitResult::deadline && board_first;
}

// Board time moves only by charges and idle jumps, in both modes. In real mode the
// host's own computing time is not board time: counting it would let a slow or
// loaded host (an emulator, a busy machine) change what the console shows.
void BoardClock::keep_pace() {
  if (now_ - host_elapsed() > kBusyLead) {
    // A signal may end the sleep early: the board is then ahead for a moment
    // longer, and the kernel entry that follows looks at what the signal asked.
    sleep_host_until(now_);
  }
}

void BoardClock::idle_until(BoardTime when, HostWake wake) {
  if (when <= now_) {
    return;
  }
  // A wait shorter than the slack (for the hardware, some microseconds) is paced
  // like the work around it, so that a task's few lines and waits cost one sleep.
  if (when - now_ <= kIdleSlack) {
    charge(when - now_);
    return;
  }
  if (mode_ == ClockMode::real && when - host_elapsed() > kIdleSlack &&
      !sleep_host_until(when, wake)) {
    now_ = std::clamp(host_elapsed(), now_, when);
    return;
  }
  now_ = when;
}

void BoardClock::idle_until_signal(HostWake wake) {
  if (wake.items.empty() && !wake.deadline_ns) {
    host_wait_for_signal();
  } else {
    host_wait(wake.items, wake.deadline_ns);
  }
  if (mode_ == ClockMode::real) {
    now_ = std::max(now_, host_elapsed());
  }
}

}  // namespace board
