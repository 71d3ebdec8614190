// The general-purpose timer driver (see timer_driver.h).
#include "drivers/timer_driver.h"

#include <drvmgr/drivers.h>

#include <memory>
#include <string>

#include "time/event_scheduler.h"

namespace board {

namespace {

constexpr std::uint64_t kTimerIds[] = {DRIVER_TESSEL_OSTLER_ID};

// DriverManager::unite() calls this after it has set the device's resource entry, so key_int()
// sees the configured keys. A missing key, or one of another type, leaves the timer on
// kDefaultPrescaler.
void timer_init(Device& device) {
  const std::optional<unsigned int> prescaler = device.key_int("prescaler");
  auto timer = std::make_unique<TimerDevice>(*DriverManager::current().services().events,
                                             prescaler.value_or(TimerDevice::kDefaultPrescaler));
  // Read back from the timer, so the view shows the value it holds even when the default was used;
  // this must come before the move empties the pointer.
  device.setting = "prescaler " + std::to_string(timer->prescaler());
  device.set_state(std::move(timer));
}

constexpr Driver kTimerDriver{"general-purpose timer driver", DRVMGR_BUS_TYPE_TESSEL, kTimerIds,
                              timer_init};

}  // namespace

void TimerDevice::start_tick(BoardTime period, EventCallback on_tick) {
  events_.start_tick(period, on_tick);
}

const Driver& timer_driver() { return kTimerDriver; }

// Null until initialize() has given the driver a device and timer_init() has stored its state.
TimerDevice* system_timer(const DriverManager& manager) {
  Device* device = manager.device_of(kTimerDriver, 0);
  return device != nullptr ? device->state<TimerDevice>() : nullptr;
}

}  // namespace board

extern "C" void ostler_timer_register_drv(void) {
  board::DriverManager::current().register_driver(board::kTimerDriver);
}
