// The board's SpaceWire bus (see spacewire_bus.h).
#include "models/spacewire_bus.h"

namespace board {

SpaceWireBus::SpaceWireBus(unsigned controllers, CableMode cable, EventScheduler& events,
                           BoardClock& clock) {
  for (unsigned i = 0; i < controllers; ++i) {
    // Construction already resets the controller and schedules its first link timer on `events`.
    controllers_.push_back(std::make_unique<LinkController>(events, clock));
  }
  if (cable == CableMode::loop && controllers >= 2) {
    loop_ = std::make_unique<LoopCable>(*controllers_[0], *controllers_[1]);
    // `a_end` delivers to controller 1 and `b_end` to controller 0, so each controller transmits
    // into the other's receiver.
    controllers_[0]->attach(&loop_->a_end());
    controllers_[1]->attach(&loop_->b_end());
  }
}

}  // namespace board
