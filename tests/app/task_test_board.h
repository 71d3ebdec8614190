// A test board for the link test's tasks: the application's configuration with
// the link driver on the board's bus, two link controllers joined by the cable in
// memory.
#pragma once

#include <rtems.h>

#include "test_board.h"

namespace duolink_test {

board::testing::TestBoardOptions link_test_board();

// Runs a test task of the application as `name`, started with `argument`, beside
// a helper task of the test that talks to it over the cable: both at priority 1,
// as Init creates the test tasks, the test task started first.
board::testing::BoardRun run_beside_helper(rtems_name name, rtems_task_entry task,
                                           rtems_task_argument argument, rtems_task_entry helper);

}  // namespace duolink_test
