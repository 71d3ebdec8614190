// The states of the SpaceWire link state machine, numbered as the link driver
// reports them in its 3-bit link state field.
#pragma once

#include <cstdint>

namespace board {

enum class LinkState : std::uint32_t {
  error_reset = 0,
  error_wait = 1,
  ready = 2,
  started = 3,
  connecting = 4,
  run = 5,
};

}  // namespace board
