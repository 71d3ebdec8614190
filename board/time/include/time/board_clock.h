// The board clock. It moves only when the board is charged for work or jumps to
// the next event when nothing can run, so the console shows the same in both
// modes. In virtual mode that is all. In real mode the board must not run ahead
// of the host's monotonic clock by more than a little, and must wake the host
// rarely: a wait for the next event that ends more than kIdleSlack ahead of the
// host's clock puts the host to sleep until that board time; charges, and waits
// shorter than kIdleSlack (the hardware's microseconds), may take the board up to
// kBusyLead ahead before the host sleeps them off. So an idle board costs the host
// nothing between events, a task's few console lines and short waits between two
// long waits cost no sleep of their own, and a task that prints or loops for ever
// still keeps pace. When the host cannot keep up, the board falls behind its
// clock, never ahead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/host_time.h"
#include "time/board_time.h"

namespace board {

enum class ClockMode { real, virtual_time };

// What else ends a host wait of the idle board: input on these sockets, or the
// host's monotonic clock reaching `deadline_ns`.
struct HostWake {
  std::span<HostWaitItem> items;
  std::optional<std::int64_t> deadline_ns;
};

class BoardClock final {
 public:
  // A wait for the next event longer than this sleeps the host, if it ends more
  // than this ahead of the host's clock; a shorter one counts as busy time.
  static constexpr BoardTime kIdleSlack = 1 * kMillisecond;
  // How far ahead of the host a busy board may run before the host sleeps: more
  // than the console lines that a task prints between two long waits (a dozen
  // milliseconds at 115200 baud in a pass of the link test), little enough that
  // a task that prints or loops for ever keeps pace with the host.
  static constexpr BoardTime kBusyLead = 20 * kMillisecond;

  explicit BoardClock(ClockMode mode);

  ClockMode mode() const { return mode_; }

  // The current board time; never decreases.
  BoardTime now() const { return now_; }

  // The processor is busy for `duration` (a polled character, a kernel entry).
  // Inline, as every kernel entry charges: in virtual mode a charge is only a sum.
  void charge(BoardTime duration) {
    now_ += duration;
    if (mode_ == ClockMode::real) {
      keep_pace();
    }
  }

  // Nothing can run before `when`: jump there, in real mode after the host has
  // slept as the rules above say. A signal ends the host's sleep early; the board
  // then stops at the host's time, short of `when`.
  // `wake` ends the host's sleep early too (the board's clock then stops short of
  // `when` as for a signal); a virtual board does not wait for it.
  void idle_until(BoardTime when, HostWake wake = {});

  // Nothing will ever happen on the board: the host blocks until a signal arrives,
  // or `wake` ends the wait. In real mode board time then catches up with the
  // host's clock.
  void idle_until_signal(HostWake wake = {});

 private:
  // In real mode, after a charge: sleeps the host once the board is more than
  // kBusyLead ahead of it.
  void keep_pace();
  BoardTime host_elapsed() const;
  // False when a signal or `wake` cut the sleep short.
  bool sleep_host_until(BoardTime when, HostWake wake = {}) const;

  ClockMode mode_;
  BoardTime now_ = 0;
  std::int64_t host_origin_ns_ = 0;
};

}  // namespace board
