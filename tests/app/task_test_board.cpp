// A test board for the link test's tasks (see task_test_board.h).
#include "task_test_board.h"

#include "drivers/spacewire_driver.h"

namespace duolink_test {

board::testing::TestBoardOptions link_test_board() {
  board::testing::TestBoardOptions options;
  options.bus_drivers = {board::register_spacewire_driver};
  return options;
}

}  // namespace duolink_test
