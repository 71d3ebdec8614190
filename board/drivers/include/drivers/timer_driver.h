// The general-purpose timer driver: it takes the timer cores of every on-chip
// bus, reads "prescaler" from a timer's keys, and lends the first timer it takes,
// the on-chip bus's own, to the clock driver for the clock tick.
#pragma once

#include <cstdint>

#include "drvmgr/driver_manager.h"
#include "time/board_time.h"
#include "time/event_callback.h"

namespace board {

class EventScheduler;

class TimerDevice final : public DeviceState {
 public:
  // The timer counts at 1 MHz from the 50 MHz system clock unless its keys say otherwise.
  static constexpr unsigned kDefaultPrescaler = 49;

  TimerDevice(EventScheduler& events, unsigned prescaler)
      : events_(events), prescaler_(prescaler) {}

  unsigned prescaler() const { return prescaler_; }
  // Starts the timer's periodic interrupt, one every `period`, from board time 0.
  void start_tick(BoardTime period, EventCallback on_tick);

 private:
  EventScheduler& events_;
  unsigned prescaler_;
};

const Driver& timer_driver();
// The timer that feeds the clock tick, or null when the driver took none.
TimerDevice* system_timer(const DriverManager& manager);

}  // namespace board
