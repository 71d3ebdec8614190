// A test board for the link test's tasks (see task_test_board.h).
#include "task_test_board.h"

#include <gtest/gtest.h>

namespace duolink_test {

board::testing::TestBoardOptions link_test_board() {
  // Everything but the driver list keeps the board's default options.
  board::testing::TestBoardOptions options;
  options.driver_list = board::testing::kDriversWithLink;
  return options;
}

board::testing::BoardRun run_beside_helper(rtems_name name, rtems_task_entry task,
                                           rtems_task_argument argument, rtems_task_entry helper) {
  return board::testing::run_on_board(
      [&] {
        // Both tasks are created before either starts, so a failed creation leaves neither
        // running; a failed ASSERT returns from the lambda at once.
        rtems_id tested = 0;
        rtems_id helping = 0;
        ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(name, 1, 8192, RTEMS_DEFAULT_MODES,
                                                      RTEMS_FLOATING_POINT, &tested));
        ASSERT_EQ(RTEMS_SUCCESSFUL,
                  rtems_task_create(rtems_build_name('H', 'E', 'L', 'P'), 1, 8192,
                                    RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &helping));
        ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(tested, task, argument));
        ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(helping, helper, 0));
        // The starting task removes itself and leaves the board to the other two. The run then
        // lasts until one of them ends it, so a helper has to call target_exit when it is done.
        rtems_task_delete(RTEMS_SELF);
      },
      link_test_board());
}

}  // namespace duolink_test
