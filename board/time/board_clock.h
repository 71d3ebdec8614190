// The board clock. It moves only when the board is charged for work or jumps to
// the next event when nothing can run, so the console shows the same in both
// modes. In virtual mode that is all. In real mode the board must not run ahead
// of the host's monotonic clock by more than a little: when it idles more than
// kIdleSlack ahead, the host sleeps until the board time it idles to, and a task
// that keeps the processor busy is held to kBusyLead ahead. Between those limits
// the board runs on without waking the host, so that an idle board costs the host
// nothing between events and a few console lines cost no sleep of their own.
// When the host cannot keep up, the board falls behind its clock, never ahead.
#pragma once

#include <cstdint>

#include "time/board_time.h"

namespace board {

enum class ClockMode { real, virtual_time };

class BoardClock final {
 public:
  // How far ahead of the host an idle board may jump without the host sleeping:
  // the latest that console text reaches the host after its board time, when the
  // host keeps up.
  static constexpr BoardTime kIdleSlack = 1 * kMillisecond;
  // How far ahead of the host the charges of a busy board may take it before the
  // host sleeps them off: more than the few console lines that a task prints
  // between two waits (a dozen milliseconds at 115200 baud), little enough that a
  // task that prints or loops for ever still keeps pace with the host.
  static constexpr BoardTime kBusyLead = 20 * kMillisecond;

  explicit BoardClock(ClockMode mode);

  ClockMode mode() const { return mode_; }

  // The current board time; never decreases.
  BoardTime now() const { return now_; }

  // The processor is busy for `duration` (a polled character, a kernel entry).
  void charge(BoardTime duration);

  // Nothing can run before `when`: jump there. In real mode the host sleeps first
  // if `when` is more than kIdleSlack ahead of its clock; a signal ends that sleep
  // early, and the board then stops at the host's time, short of `when`.
  void idle_until(BoardTime when);

  // Nothing will ever happen: the host blocks until a signal arrives. In real mode
  // board time then catches up with the host's clock.
  void idle_until_signal();

 private:
  BoardTime host_elapsed() const;
  bool sleep_host_until(BoardTime when) const;

  ClockMode mode_;
  BoardTime now_ = 0;
  std::int64_t host_origin_ns_ = 0;
};

}  // namespace board
