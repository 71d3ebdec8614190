// What the board lends its drivers through the driver manager: the event
// scheduler that their hardware runs on, the executive's semaphores and
// dispatching, the kernel message port and the fatal path, and the executive's
// clock tick, which the clock driver feeds.
#pragma once

#include <rtems.h>
#include <rtems/config.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace board {

class EventScheduler;
class Executive;
class Semaphores;

struct DriverServices {
  EventScheduler* events = nullptr;
  Semaphores* semaphores = nullptr;
  Executive* executive = nullptr;
  const rtems_configuration_table* configuration = nullptr;
  std::uint32_t semaphore_limit = 0;
  std::function<void(std::string_view)> kernel_message;
  // Stops the board; does not return.
  std::function<void(rtems_fatal_source, rtems_fatal_code)> fatal;
  // The executive's clock tick handler, which the clock driver's timer interrupt calls.
  std::function<void()> clock_tick;
};

}  // namespace board
