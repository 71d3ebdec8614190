// A host board for tests (see test_board.h).
#include "test_board.h"

#include <rtems.h>

#define CONFIGURE_APPLICATION_NEEDS_CONSOLE_DRIVER
#define CONFIGURE_APPLICATION_NEEDS_CLOCK_DRIVER
// 10000 microseconds make a 10 ms tick, so 100 ticks pass in one second of board time.
#define CONFIGURE_MICROSECONDS_PER_TICK 10000
#define CONFIGURE_MAXIMUM_TASKS 8
#define CONFIGURE_MAXIMUM_SEMAPHORES 4
#define CONFIGURE_MAXIMUM_DRIVERS 16
#define CONFIGURE_MAXIMUM_FILE_DESCRIPTORS 32
#define CONFIGURE_USE_IMFS_AS_BASE_FILESYSTEM
#define CONFIGURE_EXTRA_TASK_STACKS (3 * 4096)
#define CONFIGURE_RTEMS_INIT_TASKS_TABLE
#define CONFIGURE_INIT_TASK_PRIORITY 100
#define CONFIGURE_INIT_TASK_INITIAL_MODES RTEMS_NO_PREEMPT
#define CONFIGURE_INIT_TASK_ENTRY_POINT test_board_init
// Declared ahead of confdefs.h, which puts the entry point's name into the initialisation task
// table.
static rtems_task test_board_init(rtems_task_argument);
#define CONFIGURE_INIT
#include <drvmgr/drivers.h>
#include <rtems/confdefs.h>

// The test board's own driver list: the clock tick and the console.
extern "C" const drvmgr_drv_reg_func drvmgr_drivers[] = {ostler_timer_register_drv,
                                                         tessel_uart_register_drv, nullptr};

#include "boot/application_config.h"
#include "target/target_api.h"

namespace board::testing {

// The null entry ends the list. The header's extern declaration gives this const array external
// linkage, so other test files can name it.
const drvmgr_drv_reg_func kDriversWithLink[] = {ostler_timer_register_drv, tessel_uart_register_drv,
                                                tessel_spw_register_drv, nullptr};

namespace {

// Carries the body to the task entry point, whose only parameter is an integer argument. There is
// one slot, so runs must not overlap or nest.
std::function<void()>* running_body = nullptr;

}  // namespace

BoardRun run_on_board(std::function<void()> body, const TestBoardOptions& options) {
  BoardConfig config = application_config();
  Objects_Information tasks{options.maximum_tasks};
  Objects_Information semaphores{options.maximum_semaphores};
  // A copy of the configured task keeps test_board_init as its entry point; only the priority and
  // modes change for this run.
  rtems_initialization_tasks_table init = Initialization_tasks[0];
  init.initial_priority = options.init_priority;
  init.mode_set = options.init_modes;
  const rtems_api_configuration_table api{1, &init};
  // The configuration holds pointers to these locals, so they must stay in scope for as long as
  // the board uses them.
  config.tasks = &tasks;
  config.semaphores = &semaphores;
  config.api = &api;
  config.driver_list = options.driver_list;

  // Declared before the board and so destroyed after it: the output callbacks hold references to
  // it.
  BoardRun run;
  BoardOutputs outputs{[&run](std::string_view text) { run.console.append(text); },
                       [&run, &options](std::string_view text) {
                         run.kernel.append(text);
                         if (options.on_kernel_message) {
                           options.on_kernel_message(text);
                         }
                       },
                       nullptr};
  running_body = &body;
  Board board(config, options.board, outputs);
  run.exit_status = board.run();
  run.end_time = board.clock().now();
  if (options.inspect) {
    options.inspect(board);
  }
  running_body = nullptr;
  return run;
}

}  // namespace board::testing

static rtems_task test_board_init(rtems_task_argument) {
  (*board::testing::running_body)();
  // Reached only if the body returns.
  target_exit(0);
}
