// Binds the board to the tables that config/ defines.
#include "boot/application_config.h"

#include <drvmgr/drvmgr.h>
#include <rtems/config.h>

namespace board {

// Gathers the addresses and counts of the configuration's tables into one BoardConfig, which
// Board's constructor and run() read. It holds pointers to the tables, not copies, and takes the
// first scheduler entry as the board's scheduler.
BoardConfig application_config() {
  BoardConfig config;
  config.configuration = &Configuration;
  config.api = &Configuration_RTEMS_API;
  config.tasks = &_RTEMS_tasks_Information;
  config.semaphores = &_Semaphore_Information;
  config.scheduler = &_Scheduler_Table[0];
  config.drivers = _IO_Driver_address_table;
  config.driver_count = _IO_Number_of_drivers;
  config.iops = rtems_libio_iops;
  config.iop_count = rtems_libio_number_iops;
  config.minimum_stack_size = rtems_minimum_stack_size;
  config.driver_list = drvmgr_drivers;
  return config;
}

}  // namespace board
