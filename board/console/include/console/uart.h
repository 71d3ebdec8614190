// The console UART, polled: every character keeps the processor busy for its
// character time (10 bits at the configured rate) before the next may go.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "time/board_clock.h"

namespace board {

class Uart final {
 public:
  Uart(BoardClock& clock, std::uint32_t baud, std::function<void(std::string_view)> line);

  // Sends `bytes` out, charging their character time to the board clock.
  void transmit(std::string_view bytes);

 private:
  BoardClock& clock_;
  std::uint32_t baud_;
  std::function<void(std::string_view)> line_;
  std::uint64_t characters_ = 0;
};

}  // namespace board
