// The clock driver in slot 1 of the driver table: a tick every configured number
// of microseconds, from the general-purpose timer that the timer driver lends it.
// Each tick enters the executive's clock.
#include <rtems/config.h>
#include <rtems/io.h>

#include "drivers/timer_driver.h"
#include "time/board_time.h"

extern "C" {

rtems_device_driver Clock_initialize(rtems_device_major_number, rtems_device_minor_number, void*) {
  board::DriverManager& manager = board::DriverManager::current();
  const board::DriverServices& services = manager.services();
  board::TimerDevice* timer = board::system_timer(manager);
  if (timer == nullptr) {
    services.kernel_message("clock driver: no general-purpose timer for the clock tick\n");
    return RTEMS_IO_ERROR;
  }
  const board::DriverServices* tick_services = &services;
  timer->start_tick(services.configuration->microseconds_per_tick * board::kMicrosecond,
                    [tick_services] { tick_services->clock_tick(); });
  return RTEMS_SUCCESSFUL;
}

}  // extern "C"
