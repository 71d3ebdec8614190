// The application's Init, bound with one deliverable's start table and test tasks,
// run as the initialisation task of a test board; afterwards the test looks at the
// tasks it left behind and at the task tables. The build compiles this file once per
// deliverable, naming it in DUOLINK_DELIVERABLE and the suite in DUOLINK_INIT_SUITE.
#include <gtest/gtest.h>
#include <rtems.h>

#include <cstring>
#include <string>

#include "duolink.h"
#include "executive/executive.h"
#include "test_board.h"

namespace {

using board::Board;
using board::Task;
using board::TaskState;
using board::testing::run_on_board;
using board::testing::TestBoardOptions;

// The table row for the build's deliverable says which of the two test tasks should have been
// started. Init runs on a simulated board, and when the run ends a callback copies the executive's
// view of the tasks into a plain result, which the test compares with that row. Init reports
// through the globals Task_id and Task_name, so these are cleared before each run and read after
// it.
const char kBanner[] = "******** Starting RTEMS Spacewire test 2 ********\n";

struct Deliverable {
  const char* name;
  bool starts_send;
  bool starts_recv;
};

// Each row differs only in what is started: both tasks must exist in every deliverable, so
// duolink-tx still expects a RECV task, but a dormant one.
constexpr Deliverable kDeliverables[] = {
    {"duolink", true, true},
    {"duolink-tx", true, false},
    {"duolink-rx", false, true},
};

// An unknown name records a failure that does not end the test, so a row must still be returned
// for the reference to be valid.
const Deliverable& this_deliverable() {
  for (const Deliverable& deliverable : kDeliverables) {
    if (std::strcmp(deliverable.name, DUOLINK_DELIVERABLE) == 0) {
      return deliverable;
    }
  }
  ADD_FAILURE() << "unknown deliverable " << DUOLINK_DELIVERABLE;
  return kDeliverables[0];
}

// What one run of Init left behind.
struct InitRun {
  board::testing::BoardRun run;
  rtems_id init_id = 0;
  // The defaults are the failing answers: if the inspection never runs, the test sees an init task
  // still present and no test tasks.
  bool init_task_left = true;
  std::uint32_t tasks_left = 0;
  struct TestTask {
    bool exists = false;
    rtems_name name = 0;
    rtems_task_priority priority = 0;
    std::size_t stack_size = 0;
    rtems_mode modes = 0;
    rtems_attribute attributes = 0;
    TaskState state = TaskState::dormant;
  } send, recv;
};

InitRun run_init(rtems_task_argument argument) {
  InitRun result;
  TestBoardOptions options;
  // Ends the run at three seconds of board time, whatever the started tasks are still doing.
  options.board.stop_at = 3 * board::kSecond;
  // Copies the fields out because the result is read after the run. A null task leaves exists
  // false and the other fields at their defaults.
  const auto look_at = [](const Task* task, InitRun::TestTask& seen) {
    seen.exists = task != nullptr;
    if (task != nullptr) {
      seen = {true,        task->name,       task->priority, task->stack_size,
              task->modes, task->attributes, task->state};
    }
  };
  options.inspect = [&](Board& board) {
    board::Executive& executive = board.executive();
    result.init_task_left = executive.find_task(result.init_id) != nullptr;
    result.tasks_left = executive.task_count();
    look_at(executive.find_task(Task_id[1]), result.send);
    look_at(executive.find_task(Task_id[2]), result.recv);
  };
  result.run = run_on_board(
      [&] {
        // Taken before the call, because Init deletes the task it runs in and code placed after it
        // could not be relied on to run.
        result.init_id = Board::current().executive().executing()->id;
        Init(argument);
      },
      options);
  return result;
}

void expect_test_task(const InitRun::TestTask& task, rtems_name name, bool started) {
  // A fatal assertion leaves only this helper, so the caller still checks the other task.
  ASSERT_TRUE(task.exists);
  EXPECT_EQ(name, task.name);
  EXPECT_EQ(1u, task.priority);
  EXPECT_EQ(8192u, task.stack_size);
  EXPECT_EQ(RTEMS_DEFAULT_MODES, task.modes);
  EXPECT_EQ(RTEMS_FLOATING_POINT, task.attributes);
  // A started task may be in any state but dormant, since it may have run, blocked or been
  // preempted by the time the board stops.
  EXPECT_EQ(!started, task.state == TaskState::dormant)
      << "state " << static_cast<int>(task.state) << " (dormant "
      << static_cast<int>(TaskState::dormant) << ")";
}

TEST(DUOLINK_INIT_SUITE, CreatesBothTestTasksStartsItsOwnAndDeletesItself) {
  const Deliverable& deliverable = this_deliverable();
  // Init ignores its argument: whatever it is, the run is the same.
  for (const rtems_task_argument argument : {rtems_task_argument{0}, rtems_task_argument{0xfeed}}) {
    SCOPED_TRACE(argument);
    // Without this the second pass could succeed on names and ids left by the first. Slot 0 is
    // cleared too, as the test ends by checking that Init did not touch it.
    Task_name[0] = Task_name[1] = Task_name[2] = 0;
    Task_id[0] = Task_id[1] = Task_id[2] = 0;
    const InitRun init = run_init(argument);

    // Searching backwards from position 0 can match only at the very start, so the banner must
    // come first while any later output is allowed.
    EXPECT_EQ(0u, init.run.console.rfind(kBanner, 0)) << init.run.console;
    EXPECT_EQ("", init.run.kernel);
    EXPECT_FALSE(init.init_task_left);
    EXPECT_EQ(2u, init.tasks_left);
    expect_test_task(init.send, rtems_build_name('S', 'E', 'N', 'D'), deliverable.starts_send);
    expect_test_task(init.recv, rtems_build_name('R', 'E', 'C', 'V'), deliverable.starts_recv);

    EXPECT_EQ(rtems_build_name('S', 'E', 'N', 'D'), Task_name[1]);
    EXPECT_EQ(rtems_build_name('R', 'E', 'C', 'V'), Task_name[2]);
    EXPECT_NE(Task_id[1], Task_id[2]);
    EXPECT_EQ(0u, Task_name[0]);
    EXPECT_EQ(0u, Task_id[0]);
  }
}

}  // namespace
