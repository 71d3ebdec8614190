// The board clock. It moves only when the board is charged for work or jumps to
// the next event when nothing can run, so the console shows the same in both
// modes. In virtual mode that is all; in real mode the host sleeps whenever board
// time is ahead of the host's monotonic clock, so that the board keeps real time
// while the host keeps up, and falls behind it, never ahead, when the host cannot.
#pragma once

#include "time/board_time.h"

namespace board {

enum class ClockMode { real, virtual_time };

class BoardClock final {
 public:
  explicit BoardClock(ClockMode mode);

  ClockMode mode() const { return mode_; }

  // The current board time; never decreases.
  BoardTime now();

  // The processor is busy for `duration` (a polled character, a kernel entry).
  void charge(BoardTime duration);

  // Nothing can run before `when`: jump there (virtual) or sleep the host until then (real).
  void idle_until(BoardTime when);

 private:
  BoardTime host_elapsed() const;
  // False when a signal cut the sleep short.
  bool sleep_host_until(BoardTime when) const;

  ClockMode mode_;
  BoardTime now_ = 0;
  std::int64_t host_origin_ns_ = 0;
};

}  // namespace board
