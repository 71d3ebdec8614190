// The executive's one way out to the rest of the board: arming the clock tick on
// which its earliest watchdog ends, and the fatal path. The board implements it;
// the executive knows nothing else of the board.
#pragma once

#include <rtems.h>

#include <cstdint>

namespace board {

class KernelPort {
 public:
  // The executive's earliest watchdog ends on clock tick `tick`; 0: it has none.
  virtual void set_watchdog_tick(std::uint64_t tick) = 0;
  // A fatal error: the fatal extensions run and the board halts. Does not return.
  [[noreturn]] virtual void fatal(rtems_fatal_source source, rtems_fatal_code code) = 0;

 protected:
  ~KernelPort() = default;
};

}  // namespace board
