// Runs test code as the initialisation task of a fresh host board, with the
// board's console and kernel message port captured, and reports how the run
// ended. The board is configured like the application's (8 tasks, 4 semaphores,
// 32 descriptors, a 10 ms tick) unless the options say otherwise.
#pragma once

#include <drvmgr/drivers.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"

namespace board::testing {

struct TestBoardOptions {
  BoardOptions board = virtual_clock();
  std::uint32_t maximum_tasks = 8;
  std::uint32_t maximum_semaphores = 4;
  rtems_task_priority init_priority = 100;
  rtems_mode init_modes = RTEMS_NO_PREEMPT;
  // The driver list: by default the timer and the UART console drivers alone.
  const drvmgr_drv_reg_func* driver_list = drvmgr_drivers;
  // Called when the run has ended, while the board still exists: tests look at
  // what the run left behind (tasks and their states, objects).
  std::function<void(Board&)> inspect;
  // Called with each kernel message as it goes out, while the board runs (the
  // messages are also gathered in BoardRun::kernel): a test learns from the cable's
  // "listening on" message where a peer board can reach this one.
  std::function<void(std::string_view)> on_kernel_message;

  // Virtual time, and a stop at 1000 s of board time so that a test that waits for
  // ever still ends (with status 0: check what it printed).
  static BoardOptions virtual_clock() {
    BoardOptions options;
    options.clock = ClockMode::virtual_time;
    options.stop_at = 1000 * kSecond;
    return options;
  }
};

// The test board's driver list with the link driver after the timer and the UART
// console drivers, as the application's list has it.
extern const drvmgr_drv_reg_func kDriversWithLink[];

struct BoardRun {
  int exit_status = -1;
  std::string console;  // what went out of the console UART
  std::string kernel;   // what went out of the kernel message port
  BoardTime end_time = 0;
};

// `body` runs as the initialisation task; when it returns, the board exits with 0.
BoardRun run_on_board(std::function<void()> body, const TestBoardOptions& options = {});

}  // namespace board::testing
