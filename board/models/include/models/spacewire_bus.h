// The SpaceWire link controllers on the board's bus, in bus order, and the
// cable that the board's options lay between them. The board owns one.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "models/cable_mode.h"
#include "models/link_controller.h"
#include "models/loop_cable.h"

namespace board {

class SpaceWireBus final {
 public:
  // `loop` joins controller 0 and controller 1 when there are two or more.
  SpaceWireBus(unsigned controllers, CableMode cable, EventScheduler& events, BoardClock& clock);
  SpaceWireBus(const SpaceWireBus&) = delete;
  SpaceWireBus& operator=(const SpaceWireBus&) = delete;

  std::size_t size() const { return controllers_.size(); }
  LinkController& controller(std::size_t index) { return *controllers_.at(index); }

 private:
  std::vector<std::unique_ptr<LinkController>> controllers_;
  std::unique_ptr<LoopCable> loop_;
};

}  // namespace board
