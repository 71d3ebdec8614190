// The executive's scheduling semantics, shown by small task programs on a test
// board: the order in which tasks run is recorded and compared.
#include <gtest/gtest.h>

#include <rtems.h>

#include <string>

#include "target/target_api.h"
#include "test_board.h"

namespace {

using board::testing::run_on_board;

std::string trace;

rtems_id create(char letter, rtems_task_priority priority, rtems_mode modes = RTEMS_DEFAULT_MODES) {
  rtems_id id = 0;
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_create(rtems_build_name('T', 'S', 'K', letter), priority,
                                                4096, modes, RTEMS_DEFAULT_ATTRIBUTES, &id));
  return id;
}

// Records its letter, yields once, records it again, then deletes itself.
rtems_task record_and_yield(rtems_task_argument letter) {
  trace += static_cast<char>(letter);
  target_sched_yield();
  trace += static_cast<char>(letter);
  rtems_task_delete(RTEMS_SELF);
}

TEST(Executive, ReadyTasksOfOnePriorityRunInTheOrderTheyBecameReady) {
  trace.clear();
  const auto run = run_on_board([] {
    const rtems_id a = create('A', 1);
    const rtems_id b = create('B', 1);
    const rtems_id c = create('C', 1);
    // Started in the order C, A, B; the non-preemptible start-up task keeps the processor.
    rtems_task_start(c, record_and_yield, 'C');
    rtems_task_start(a, record_and_yield, 'A');
    rtems_task_start(b, record_and_yield, 'B');
    trace += '0';
    rtems_task_delete(RTEMS_SELF);
  });
  EXPECT_EQ("0CABCAB", trace);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(1000 * board::kSecond, run.end_time);
}

}  // namespace
