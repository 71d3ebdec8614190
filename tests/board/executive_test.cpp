// The executive's semantics that the application relies on, shown by small task
// programs on a test board: the order in which tasks run is recorded and compared,
// and board times are exact because the board runs in virtual time.
#include "executive/executive.h"

#include <gtest/gtest.h>
#include <rtems.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "target/target_api.h"
#include "target/target_errno.h"
#include "test_board.h"

namespace {

using board::Board;
using board::BoardTime;
using board::kMillisecond;
using board::kSecond;
using board::testing::run_on_board;
using board::testing::TestBoardOptions;

// What the task programs did, in order: each appends letters.
std::string trace;
// The bodies of the tasks started by start_task, kept until the test ends.
std::deque<std::function<void()>> programs;

class Executive : public ::testing::Test {
 protected:
  void SetUp() override {
    trace.clear();
    programs.clear();
  }
};

// ---- task programs -------------------------------------------------------------

rtems_task run_program(rtems_task_argument index) {
  programs[index]();
  rtems_task_delete(RTEMS_SELF);
}

rtems_id create_task(char letter, rtems_task_priority priority,
                     rtems_mode modes = RTEMS_DEFAULT_MODES) {
  rtems_id id = 0;
  EXPECT_EQ(RTEMS_SUCCESSFUL,
            rtems_task_create(rtems_build_name('T', 'S', 'K', letter), priority,
                              RTEMS_MINIMUM_STACK_SIZE, modes, RTEMS_DEFAULT_ATTRIBUTES, &id));
  return id;
}

// Starts a created task on `program`; the task deletes itself when the program returns.
void start_task(rtems_id id, std::function<void()> program) {
  programs.push_back(std::move(program));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(id, run_program, programs.size() - 1));
}

rtems_id spawn(char letter, rtems_task_priority priority, std::function<void()> program) {
  const rtems_id id = create_task(letter, priority);
  start_task(id, std::move(program));
  return id;
}

// How many more tasks can be created before the task limit refuses one.
int tasks_left_to_create() {
  int created = 0;
  rtems_id id = 0;
  while (rtems_task_create(rtems_build_name('F', 'R', 'E', 'E'), 1, 0, RTEMS_DEFAULT_MODES,
                           RTEMS_DEFAULT_ATTRIBUTES, &id) == RTEMS_SUCCESSFUL) {
    ++created;
  }
  return created;
}

BoardTime now() { return Board::current().clock().now(); }
std::uint64_t ticks() { return Board::current().ticks_since_boot(); }

// Keeps the processor busy with directives (each a kernel entry, failing at once on
// an identifier that names nothing) until `count` more clock ticks have happened.
void busy_for_ticks(std::uint64_t count) {
  const std::uint64_t end = ticks() + count;
  while (ticks() < end) {
    rtems_semaphore_release(0);
  }
}

int nanosleep_for(BoardTime interval) {
  const target_timespec request{static_cast<long>(interval / kSecond),
                                static_cast<long>(interval % kSecond)};
  return target_nanosleep(&request, nullptr);
}

int& task_errno() { return *target_errno_location(); }

constexpr BoardTime kTick = 10 * kMillisecond;

// For a run whose tasks all end early: the board stops at 3 s instead of idling on.
TestBoardOptions short_run(rtems_mode init_modes = RTEMS_NO_PREEMPT) {
  TestBoardOptions options;
  options.board.stop_at = 3 * kSecond;
  options.init_modes = init_modes;
  return options;
}

// ---- order of ready tasks --------------------------------------------------------

// Records its letter, yields once, records it again, then deletes itself.
rtems_task record_and_yield(rtems_task_argument letter) {
  trace += static_cast<char>(letter);
  target_sched_yield();
  trace += static_cast<char>(letter);
  rtems_task_delete(RTEMS_SELF);
}

TEST_F(Executive, ReadyTasksOfOnePriorityRunInTheOrderTheyBecameReady) {
  const auto run = run_on_board([] {
    const rtems_id a = create_task('A', 1);
    const rtems_id b = create_task('B', 1);
    const rtems_id c = create_task('C', 1);
    // Started in the order C, A, B; the non-preemptible start-up task keeps the processor.
    rtems_task_start(c, record_and_yield, 'C');
    rtems_task_start(a, record_and_yield, 'A');
    rtems_task_start(b, record_and_yield, 'B');
    trace += '0';
    rtems_task_delete(RTEMS_SELF);
  });
  EXPECT_EQ("0CABCAB", trace);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(1000 * kSecond, run.end_time);
}

TEST_F(Executive, TheMostUrgentReadyTaskRunsFirstWhateverItsPriority) {
  const auto run = run_on_board([] {
    // Started by the non-preemptible start-up task (priority 100), least urgent
    // first; 254 is just above the idle task's 255.
    const struct {
      char letter;
      rtems_task_priority priority;
    } tasks[] = {{'F', 254}, {'E', 192}, {'D', 128}, {'C', 64}, {'B', 63}, {'A', 1}};
    for (const auto& t : tasks) {
      rtems_task_start(create_task(t.letter, t.priority), record_and_yield, t.letter);
    }
    rtems_task_delete(RTEMS_SELF);
  });
  EXPECT_EQ("AABBCCDDEEFF", trace);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

TEST_F(Executive, DeletingAReadyTaskLeavesTheOthersOfItsPriorityInOrder) {
  const struct {
    const char* what;
    char deleted;
    const char* trace;
  } cases[] = {
      {"the first", 'A', "BCDBCD"},
      {"one in the middle", 'B', "ACDACD"},
      {"the last", 'D', "ABCABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    const auto run = run_on_board([&] {
      rtems_id ids[4] = {};
      for (int i = 0; i < 4; ++i) {
        const char letter = static_cast<char>('A' + i);
        ids[i] = create_task(letter, 1);
        rtems_task_start(ids[i], record_and_yield, letter);
      }
      EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_task_delete(ids[c.deleted - 'A']));
      rtems_task_delete(RTEMS_SELF);
    });
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, ATaskThatBecomesReadyAgainGoesBehindTheReadyTasksOfItsPriority) {
  const auto run = run_on_board(
      [] {
        spawn('A', 1, [] {
          nanosleep_for(1);
          trace += 'A';
        });
        spawn('B', 1, [] {
          busy_for_ticks(2);  // A's sleep ends meanwhile: A is ready, behind C
          trace += 'b';
          target_sched_yield();
          trace += 'B';
        });
        spawn('C', 1, [] { trace += 'C'; });
        rtems_task_delete(RTEMS_SELF);
      },
      short_run());
  EXPECT_EQ("bCAB", trace);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// ---- preemption ------------------------------------------------------------------

struct PreemptionCase {
  const char* what;
  rtems_mode modes;
  const char* trace;
};

TEST_F(Executive, OnlyAPreemptibleTaskGivesWayWhenItStartsAMoreUrgentOne) {
  const PreemptionCase cases[] = {
      // Not preemptible: the started task waits until the starter yields.
      {"not preemptible", RTEMS_NO_PREEMPT, "abUc"},
      {"preemptible", RTEMS_PREEMPT, "aUbc"},
  };
  for (const PreemptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    const auto run = run_on_board(
        [] {
          trace += 'a';
          spawn('U', 1, [] { trace += 'U'; });
          trace += 'b';
          target_sched_yield();
          trace += 'c';
        },
        short_run(c.modes));
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, OnlyAPreemptibleTaskGivesWayWhenTheClockWakesAMoreUrgentOne) {
  const PreemptionCase cases[] = {
      {"not preemptible", RTEMS_NO_PREEMPT, "xWy"},
      {"preemptible", RTEMS_PREEMPT, "Wxy"},
  };
  for (const PreemptionCase& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    const auto run = run_on_board(
        [] {
          spawn('W', 1, [] {
            nanosleep_for(1);
            trace += 'W';
          });
          target_sched_yield();  // W runs and sleeps until the next tick
          busy_for_ticks(2);     // W's sleep ends meanwhile
          trace += 'x';
          target_sched_yield();
          trace += 'y';
        },
        short_run(c.modes));
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// ---- sched_yield -------------------------------------------------------------------

TEST_F(Executive, SchedYieldGivesTheProcessorOnlyToAReadyTaskOfTheSamePriority) {
  const struct {
    const char* what;
    rtems_task_priority peer_priority;
    const char* trace;
  } cases[] = {
      {"peer of the same priority: it runs first", 1, "yPr"},
      // A less urgent ready task does not count: the yield returns at once.
      {"peer of a lower priority: the yield returns at once", 2, "yrP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    std::uint64_t tick_before = 0;
    std::uint64_t tick_after = 0;
    int result = -1;
    const auto run = run_on_board(
        [&] {
          spawn('Y', 1, [&] {
            trace += 'y';
            tick_before = ticks();
            result = target_sched_yield();
            tick_after = ticks();
            trace += 'r';
          });
          spawn('P', c.peer_priority, [] { trace += 'P'; });
          rtems_task_delete(RTEMS_SELF);
        },
        short_run());
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(0, result);
    EXPECT_EQ(tick_before, tick_after);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// ---- sleep and nanosleep -------------------------------------------------------------

// Sleeps end on the first clock tick at or after the requested interval has passed,
// counted from the call. Each case starts right after the first tick (10 ms), so the
// call is made a kernel entry later: a sleep is never short, and the tick it ends
// on is the next one that it reaches.
TEST_F(Executive, SleepsEndOnTheFirstTickAtOrAfterTheirInterval) {
  const struct {
    const char* what;
    std::function<int()> sleep;
    BoardTime wake;
  } cases[] = {
      {"nanosleep 1 ns", [] { return nanosleep_for(1); }, 2 * kTick},
      {"nanosleep 10 ms", [] { return nanosleep_for(10 * kMillisecond); }, 3 * kTick},
      {"nanosleep 10 ms + 1 ns", [] { return nanosleep_for(10 * kMillisecond + 1); }, 3 * kTick},
      {"nanosleep 1 s", [] { return nanosleep_for(kSecond); }, kSecond + 2 * kTick},
      {"nanosleep 2.5 s", [] { return nanosleep_for(2500 * kMillisecond); }, 2520 * kMillisecond},
      {"sleep 1", [] { return static_cast<int>(target_sleep(1)); }, kSecond + 2 * kTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardTime start = -1;
    BoardTime woke = -1;
    int result = -1;
    const auto run = run_on_board([&] {
      nanosleep_for(1);
      start = now();
      result = c.sleep();
      woke = now();
    });
    EXPECT_EQ(kTick, start);
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.wake, woke);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, ASleepWhoseIntervalEndsExactlyOnATickEndsOnThatTick) {
  const struct {
    const char* what;
    BoardTime beyond_the_tick;
    BoardTime wake;
  } cases[] = {
      {"ends on the tick", 0, 2 * kTick},
      {"1 ns past the tick", 1, 3 * kTick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoardTime woke = -1;
    const auto run = run_on_board([&] {
      nanosleep_for(1);
      // The cost of one kernel entry, measured by a yield that returns at once.
      const BoardTime before_yield = now();
      target_sched_yield();
      const BoardTime entry_cost = now() - before_yield;
      // The call itself enters the kernel once before it measures its interval.
      const BoardTime call = now() + entry_cost;
      nanosleep_for(2 * kTick - call + c.beyond_the_tick);
      woke = now();
    });
    EXPECT_EQ(c.wake, woke);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, ASleepOfZeroYieldsToAReadyTaskOfTheSamePriority) {
  const struct {
    const char* what;
    std::function<int()> sleep;
  } cases[] = {
      {"nanosleep 0", [] { return nanosleep_for(0); }},
      {"sleep 0", [] { return static_cast<int>(target_sleep(0)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    std::uint64_t tick_before = 0;
    std::uint64_t tick_after = 0;
    int result = -1;
    const auto run = run_on_board(
        [&] {
          spawn('S', 1, [&] {
            trace += 's';
            tick_before = ticks();
            result = c.sleep();
            tick_after = ticks();
            trace += 'r';
          });
          spawn('P', 1, [] { trace += 'P'; });
          rtems_task_delete(RTEMS_SELF);
        },
        short_run());
    EXPECT_EQ("sPr", trace);
    EXPECT_EQ(0, result);
    EXPECT_EQ(tick_before, tick_after);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, NanosleepRefusesAnIntervalOutOfRangeWithEinval) {
  const struct {
    const char* what;
    target_timespec request;
  } cases[] = {
      {"a billion nanoseconds", {0, 1000000000}},
      {"negative nanoseconds", {0, -1}},
      {"negative seconds", {-1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int result = 0;
    int error = 0;
    std::uint64_t tick_before = 0;
    std::uint64_t tick_after = 0;
    const auto run = run_on_board([&] {
      tick_before = ticks();
      result = target_nanosleep(&c.request, nullptr);
      error = task_errno();
      tick_after = ticks();
    });
    EXPECT_EQ(-1, result);
    EXPECT_EQ(board::target_errno::einval, error);
    EXPECT_EQ(tick_before, tick_after);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// ---- semaphores -------------------------------------------------------------------

rtems_id create_semaphore(std::uint32_t count) {
  rtems_id id = 0;
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(rtems_build_name('S', 'E', 'M', 'A'), count,
                                                     RTEMS_COUNTING_SEMAPHORE, 0, &id));
  return id;
}

TEST_F(Executive, ASemaphoreWaitTimesOutOnTheTickItAskedFor) {
  const struct {
    rtems_interval timeout;
    BoardTime expiry;
  } cases[] = {{1, 2 * kTick}, {5, 6 * kTick}, {100, 101 * kTick}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout);
    rtems_status_code status = RTEMS_SUCCESSFUL;
    BoardTime woke = -1;
    rtems_status_code later = RTEMS_TIMEOUT;
    const auto run = run_on_board([&] {
      const rtems_id semaphore = create_semaphore(0);
      nanosleep_for(1);  // just after tick 1
      status = rtems_semaphore_obtain(semaphore, RTEMS_WAIT, c.timeout);
      woke = now();
      // The timed-out wait has left the queue: a release is kept for the next obtain.
      rtems_semaphore_release(semaphore);
      later = rtems_semaphore_obtain(semaphore, RTEMS_NO_WAIT, 0);
    });
    EXPECT_EQ(RTEMS_TIMEOUT, status);
    EXPECT_EQ(c.expiry, woke);
    EXPECT_EQ(RTEMS_SUCCESSFUL, later);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// Several timed waits at once, each armed earlier than the ones before it, one of
// them ended early by a release: each wakes on the tick it asked for, tasks woken
// on one tick run in the order they began to wait, and the ticks since boot that
// a woken task reads are those of its tick.
TEST_F(Executive, TimedWaitsOfSeveralTasksEachEndOnTheirOwnTick) {
  struct Wake {
    char task;
    rtems_status_code status;
    std::uint64_t tick;
    BoardTime time;
    bool operator==(const Wake&) const = default;
  };
  std::vector<Wake> wakes;
  const auto run = run_on_board([&] {
    const rtems_id timed_out = create_semaphore(0);
    const rtems_id released = create_semaphore(0);
    // After the first tick, in the order A to E: a sleep to tick 6, a time-out on
    // tick 4, a sleep to tick 4, a time-out on tick 3 that E's release ends on tick 2.
    const auto waiter = [&](char task, std::function<rtems_status_code()> wait) {
      spawn(task, 1, [&wakes, task, wait] {
        nanosleep_for(1);
        const rtems_status_code status = wait();
        wakes.push_back({task, status, ticks(), now()});
      });
    };
    waiter('A', [] {
      return nanosleep_for(45 * kMillisecond) == 0 ? RTEMS_SUCCESSFUL : RTEMS_IO_ERROR;
    });
    waiter('B', [=] { return rtems_semaphore_obtain(timed_out, RTEMS_WAIT, 3); });
    waiter('C', [] {
      return nanosleep_for(25 * kMillisecond) == 0 ? RTEMS_SUCCESSFUL : RTEMS_IO_ERROR;
    });
    waiter('D', [=] { return rtems_semaphore_obtain(released, RTEMS_WAIT, 2); });
    waiter('E', [=] {
      nanosleep_for(5 * kMillisecond);
      return rtems_semaphore_release(released);
    });
    nanosleep_for(kSecond);
  });
  constexpr BoardTime kEntry = board::kMicrosecond;  // one kernel entry
  const std::vector<Wake> expected = {
      {'E', RTEMS_SUCCESSFUL, 2, 2 * kTick + kEntry},      // after its release
      {'D', RTEMS_SUCCESSFUL, 2, 2 * kTick + 2 * kEntry},  // E's deletion came first
      {'B', RTEMS_TIMEOUT, 4, 4 * kTick},
      {'C', RTEMS_SUCCESSFUL, 4, 4 * kTick + kEntry},
      {'A', RTEMS_SUCCESSFUL, 6, 6 * kTick},
  };
  EXPECT_EQ(expected, wakes);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// A console line's characters are charged after the kernel entry that sends it:
// the ticks that they take the board past are counted at the next kernel entry,
// and a time-out begun there counts from them.
TEST_F(Executive, ATimeOutCountsFromTheTicksThatAConsoleLineHasPassed) {
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  BoardTime woke = -1;
  const auto run = run_on_board([&] {
    const rtems_id semaphore = create_semaphore(0);
    nanosleep_for(1);  // just after tick 1
    before = ticks();
    // 300 characters at 115200 baud: 26 ms of board time.
    target_puts(std::string(299, '.').c_str());
    after = ticks();
    rtems_semaphore_obtain(semaphore, RTEMS_WAIT, 1);
    woke = now();
  });
  EXPECT_EQ(1u, before);
  EXPECT_EQ(1u, after);
  EXPECT_EQ(4 * kTick, woke);  // the obtain saw tick 3 and waited for tick 4
  EXPECT_EQ(std::string(299, '.') + "\n", run.console);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// With no timed wait and no event pending, nothing will ever happen: the board
// idles (here until its stop) rather than halting.
TEST_F(Executive, ABoardOnWhichEveryTaskWaitsForEverIdlesUntilItsStop) {
  const auto run = run_on_board([] {
    rtems_semaphore_obtain(create_semaphore(0), RTEMS_WAIT, RTEMS_NO_TIMEOUT);
    trace += 'x';
  });
  EXPECT_EQ("", trace);
  EXPECT_EQ(0, run.exit_status);
  EXPECT_EQ("", run.kernel);
  EXPECT_EQ(1000 * kSecond, run.end_time);
}

TEST_F(Executive, AReleaseBeforeTheTimeOutWakesTheWaiterAtOnce) {
  rtems_status_code status = RTEMS_TIMEOUT;
  std::uint64_t release_tick = 0;
  std::uint64_t wake_tick = 0;
  const auto run = run_on_board([&] {
    const rtems_id semaphore = create_semaphore(0);
    spawn('W', 1, [&] {
      status = rtems_semaphore_obtain(semaphore, RTEMS_WAIT, 50);
      wake_tick = ticks();
      trace += 'W';
    });
    spawn('R', 2, [&] {
      nanosleep_for(2 * kTick);
      trace += 'R';
      release_tick = ticks();
      rtems_semaphore_release(semaphore);  // the more urgent waiter takes over here
      trace += 'r';
    });
    nanosleep_for(kSecond);
  });
  EXPECT_EQ("RWr", trace);
  EXPECT_EQ(RTEMS_SUCCESSFUL, status);
  EXPECT_EQ(release_tick, wake_tick);
  EXPECT_LT(wake_tick, 50u);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

TEST_F(Executive, ObtainWithoutWaitingTakesWhatIsThereThenIsUnsatisfied) {
  for (const std::uint32_t count : {0u, 1u, 3u}) {
    SCOPED_TRACE(count);
    trace.clear();
    std::vector<rtems_status_code> statuses;
    std::uint64_t tick_before = 0;
    std::uint64_t tick_after = 0;
    const auto run = run_on_board([&] {
      const rtems_id semaphore = create_semaphore(count);
      // A ready task of the same priority: had a call waited, it would have run.
      spawn('P', 100, [] { trace += 'P'; });
      tick_before = ticks();
      for (std::uint32_t i = 0; i <= count; ++i) {
        statuses.push_back(rtems_semaphore_obtain(semaphore, RTEMS_NO_WAIT, 0));
      }
      tick_after = ticks();
      trace += 'i';
    });
    std::vector<rtems_status_code> expected(count, RTEMS_SUCCESSFUL);
    expected.push_back(RTEMS_UNSATISFIED);
    EXPECT_EQ(expected, statuses);
    EXPECT_EQ(tick_before, tick_after);
    EXPECT_EQ("i", trace);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, TheFifthSemaphoreOfTheFourConfiguredIsRefused) {
  std::vector<rtems_status_code> statuses;
  const auto run = run_on_board([&] {
    for (int i = 0; i < 5; ++i) {
      rtems_id id = 0;
      statuses.push_back(
          rtems_semaphore_create(rtems_build_name('S', 'E', 'M', static_cast<char>('0' + i)), 0,
                                 RTEMS_COUNTING_SEMAPHORE, 0, &id));
    }
  });
  const std::vector<rtems_status_code> expected = {
      RTEMS_SUCCESSFUL, RTEMS_SUCCESSFUL, RTEMS_SUCCESSFUL, RTEMS_SUCCESSFUL, RTEMS_TOO_MANY};
  EXPECT_EQ(expected, statuses);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// ---- limits of the configuration ----------------------------------------------------

// The test board has the application's stack settings: 8 tasks with 4096-byte minimum
// stacks, the idle task's 4096 bytes and a reserve of three minimum stacks, each block
// with its 16-byte header, and the area's 8-byte closing block.
constexpr std::size_t kStackSpace = 49304;
// What is left for one more stack once the idle and the start-up task have theirs.
constexpr std::size_t kLargestStackLeft = kStackSpace - 8 - std::size_t{2} * (4096 + 16) - 16;

TEST_F(Executive, TheNinthTaskIsRefusedUntilATaskIsDeleted) {
  std::vector<rtems_status_code> statuses;
  rtems_status_code after_delete = RTEMS_TOO_MANY;
  const auto run = run_on_board([&] {
    std::vector<rtems_id> ids;
    // The start-up task is the first of the 8.
    for (int i = 0; i < 8; ++i) {
      rtems_id id = 0;
      statuses.push_back(
          rtems_task_create(rtems_build_name('T', 'S', 'K', static_cast<char>('1' + i)), 1, 0,
                            RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &id));
      ids.push_back(id);
    }
    rtems_task_delete(ids[3]);
    rtems_id id = 0;
    after_delete = rtems_task_create(rtems_build_name('A', 'G', 'A', 'N'), 1, 0,
                                     RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &id);
  });
  std::vector<rtems_status_code> expected(7, RTEMS_SUCCESSFUL);
  expected.push_back(RTEMS_TOO_MANY);
  EXPECT_EQ(expected, statuses);
  EXPECT_EQ(RTEMS_SUCCESSFUL, after_delete);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// Time slicing is not provided; a task asking for it must not run without it unnoticed.
TEST_F(Executive, ATaskAskingForTimeSlicingIsRefused) {
  rtems_status_code sliced = RTEMS_SUCCESSFUL;
  rtems_status_code plain = RTEMS_NOT_IMPLEMENTED;
  const auto run = run_on_board([&] {
    rtems_id id = 0;
    sliced = rtems_task_create(rtems_build_name('S', 'L', 'C', 'E'), 1, 0, RTEMS_TIMESLICE,
                               RTEMS_DEFAULT_ATTRIBUTES, &id);
    plain = rtems_task_create(rtems_build_name('P', 'L', 'N', 'E'), 1, 0, RTEMS_NO_TIMESLICE,
                              RTEMS_DEFAULT_ATTRIBUTES, &id);
  });
  EXPECT_EQ(RTEMS_NOT_IMPLEMENTED, sliced);
  EXPECT_EQ(RTEMS_SUCCESSFUL, plain);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

TEST_F(Executive, ATaskWhoseStackDoesNotFitTheStackSpaceIsRefused) {
  constexpr rtems_status_code ok = RTEMS_SUCCESSFUL;
  const struct {
    const char* what;
    std::vector<std::size_t> stacks;  // created in this order; 0 asks for the minimum
    std::vector<rtems_status_code> expected;
  } cases[] = {
      {"the space left, exactly", {kLargestStackLeft}, {ok}},
      {"one byte more than the space left", {kLargestStackLeft + 1}, {RTEMS_UNSATISFIED}},
      {"stacks below the minimum count as the minimum",
       {kLargestStackLeft - (4096 + 16), 1, 1},
       {ok, ok, RTEMS_UNSATISFIED}},
      {"the test tasks' 8192-byte stacks and minimum stacks up to the task limit",
       {8192, 8192, 0, 0, 0, 0, 0, 0},
       {ok, ok, ok, ok, ok, ok, ok, RTEMS_TOO_MANY}},
      {"a refused stack takes no task slot",
       {kLargestStackLeft + 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {RTEMS_UNSATISFIED, ok, ok, ok, ok, ok, ok, ok, RTEMS_TOO_MANY}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<rtems_status_code> statuses;
    std::size_t stack_space = 0;
    TestBoardOptions options;
    options.inspect = [&](Board& board) {
      stack_space = board.config().configuration->stack_space_size;
    };
    const auto run = run_on_board(
        [&] {
          for (const std::size_t stack : c.stacks) {
            rtems_id id = 0;
            statuses.push_back(rtems_task_create(rtems_build_name('S', 'T', 'C', 'K'), 1, stack,
                                                 RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES,
                                                 &id));
          }
        },
        options);
    EXPECT_EQ(kStackSpace, stack_space);
    EXPECT_EQ(c.expected, statuses);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// ---- deletion -----------------------------------------------------------------------

TEST_F(Executive, ADeletedTaskNeverRunsAgainAndGivesBackItsSlotAndStack) {
  enum class Before { dormant, ready, waiting_on_semaphore, sleeping };
  const struct {
    const char* what;
    Before before;
    const char* trace;  // V: the task ran; v: it came back from its wait (never)
  } cases[] = {
      {"dormant", Before::dormant, ""},
      {"ready, not yet run", Before::ready, ""},
      {"waiting on a semaphore with a time-out", Before::waiting_on_semaphore, "V"},
      {"sleeping", Before::sleeping, "V"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    rtems_status_code deleted = RTEMS_INTERNAL_ERROR;
    rtems_status_code delete_again = RTEMS_SUCCESSFUL;
    rtems_status_code start_again = RTEMS_SUCCESSFUL;
    rtems_status_code unit_kept = RTEMS_UNSATISFIED;
    rtems_status_code largest_stack = RTEMS_UNSATISFIED;
    int left = 0;
    const auto run = run_on_board([&] {
      const rtems_id semaphore = create_semaphore(0);
      rtems_id victim = 0;
      EXPECT_EQ(RTEMS_SUCCESSFUL,
                rtems_task_create(rtems_build_name('V', 'I', 'C', 'T'), 1, kLargestStackLeft,
                                  RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &victim));
      if (c.before != Before::dormant) {
        start_task(victim, [&] {
          trace += 'V';
          if (c.before == Before::waiting_on_semaphore) {
            rtems_semaphore_obtain(semaphore, RTEMS_WAIT, 100);
          } else {
            nanosleep_for(kSecond);
          }
          trace += 'v';
        });
      }
      if (c.before == Before::waiting_on_semaphore || c.before == Before::sleeping) {
        target_sched_yield();  // the victim runs and begins its wait
      }
      deleted = rtems_task_delete(victim);
      // Past the end of the victim's wait; a release finds no waiter and is kept.
      rtems_semaphore_release(semaphore);
      nanosleep_for(2 * kSecond);
      unit_kept = rtems_semaphore_obtain(semaphore, RTEMS_NO_WAIT, 0);
      delete_again = rtems_task_delete(victim);
      start_again = rtems_task_start(victim, run_program, 0);
      rtems_id id = 0;
      largest_stack = rtems_task_create(rtems_build_name('B', 'I', 'G', ' '), 1, kLargestStackLeft,
                                        RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &id);
      rtems_task_delete(id);
      left = tasks_left_to_create();
    });
    EXPECT_EQ(RTEMS_SUCCESSFUL, deleted);
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(RTEMS_SUCCESSFUL, unit_kept);
    EXPECT_EQ(RTEMS_INVALID_ID, delete_again);
    EXPECT_EQ(RTEMS_INVALID_ID, start_again);
    EXPECT_EQ(RTEMS_SUCCESSFUL, largest_stack);
    EXPECT_EQ(7, left);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

TEST_F(Executive, ATaskThatDeletesItselfDoesNotComeBack) {
  const struct {
    const char* what;
    bool by_own_id;
  } cases[] = {{"by identifier 0", false}, {"by its own identifier", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    trace.clear();
    rtems_status_code delete_again = RTEMS_SUCCESSFUL;
    int left = 0;
    const auto run = run_on_board([&] {
      const rtems_id self = create_task('S', 1);
      const rtems_id target = c.by_own_id ? self : RTEMS_SELF;
      start_task(self, [target] {
        trace += 'a';
        rtems_task_delete(target);
        trace += 'b';
      });
      nanosleep_for(1);
      delete_again = rtems_task_delete(self);
      left = tasks_left_to_create();
    });
    EXPECT_EQ("a", trace);
    EXPECT_EQ(RTEMS_INVALID_ID, delete_again);
    EXPECT_EQ(7, left);
    EXPECT_EQ(0, run.exit_status) << run.kernel;
  }
}

// ---- per-task errno ------------------------------------------------------------------

TEST_F(Executive, EachTaskHasItsOwnErrno) {
  int seen_by_a = 0;
  int seen_by_b = 0;
  int seen_by_init = 0;
  int seen_by_new_task = -1;
  const auto run = run_on_board([&] {
    task_errno() = 33;
    spawn('A', 1, [&] {
      task_errno() = 11;
      target_sched_yield();
      seen_by_a = task_errno();
    });
    spawn('B', 1, [&] {
      task_errno() = 22;
      target_sched_yield();
      seen_by_b = task_errno();
    });
    nanosleep_for(1);  // A and B run, each yielding to the other
    seen_by_init = task_errno();
    spawn('N', 1, [&] { seen_by_new_task = task_errno(); });
    nanosleep_for(1);
  });
  EXPECT_EQ(11, seen_by_a);
  EXPECT_EQ(22, seen_by_b);
  EXPECT_EQ(33, seen_by_init);
  EXPECT_EQ(0, seen_by_new_task);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// ---- the switch under the sanitizer ---------------------------------------------------

// Frames with stack buffers down to `depth`, the last of which throws.
[[gnu::noinline]] int throw_from_deep(int depth) {
  volatile char buffer[256];
  buffer[depth % 256] = static_cast<char>(depth);
  if (depth == 0) {
    throw std::runtime_error("deep");
  }
  return throw_from_deep(depth - 1) + buffer[depth % 256];
}

// Uses the stack where the unwound frames were, byte by byte.
[[gnu::noinline]] int fill_stack() {
  volatile unsigned char buffer[16384];
  for (std::size_t i = 0; i < sizeof buffer; ++i) {
    buffer[i] = static_cast<unsigned char>(i);
  }
  int sum = 0;
  for (std::size_t i = 0; i < sizeof buffer; ++i) {
    sum += buffer[i];
  }
  return sum;
}

// Regression guard for the switch's sanitizer annotations: an exception unwinds
// frames of a task, and AddressSanitizer clears their shadow only if it knows the
// stack it is on. Told wrongly, it leaves the unwound buffers' guard zones
// poisoned and reports the next frames there as stack buffer overflows.
TEST_F(Executive, AnExceptionCaughtOnATasksStackLeavesThatStackUsable) {
  int caught = 0;
  int sum = 0;
  const auto run = run_on_board([&] {
    const auto program = [&] {
      for (int i = 0; i < 3; ++i) {
        try {
          throw_from_deep(40);
        } catch (const std::runtime_error&) {
          ++caught;
        }
        target_sched_yield();
        sum += fill_stack();
      }
    };
    spawn('X', 1, program);
    spawn('Y', 1, program);
    nanosleep_for(1);
  });
  EXPECT_EQ(6, caught);
  EXPECT_EQ(6 * 64 * (255 * 256 / 2), sum);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// ---- successive boards -----------------------------------------------------------------

// Regression: a board that halts leaves its tasks' fibers suspended mid-frame. Under
// AddressSanitizer their stacks' shadow stayed poisoned after the stacks were
// unmapped, and a later board's task stack mapped at the same address reported a
// stack-use-after-scope in ordinary code.
TEST_F(Executive, ABoardThatHaltsWithTasksSuspendedLeavesNothingBehindForTheNext) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    trace.clear();
    programs.clear();
    const auto run = run_on_board(
        [] {
          spawn('A', 1, [] {
            trace += 'a';
            nanosleep_for(kSecond);
          });
          spawn('B', 1, [] {
            trace += 'b';
            nanosleep_for(kTick);
            target_exit(7);  // A, the start-up task and this task stay suspended
          });
          nanosleep_for(2 * kSecond);
        },
        short_run());
    EXPECT_EQ("ab", trace);
    EXPECT_EQ(7, run.exit_status) << run.kernel;
  }
}

// ---- fatal errors ----------------------------------------------------------------------

// The fatal status the board's process exits with, as documented for its users.
constexpr int kFatalExitStatus = 3;

TEST_F(Executive, AFailedAssertionPrintsItsReportOnTheKernelPortAndHaltsTheBoard) {
  const struct {
    const char* function;
    const char* report;
  } cases[] = {
      {"Init",
       "assertion \"status == RTEMS_SUCCESSFUL\" failed: file \"duolink\", line 42, function: "
       "Init\n"},
      {nullptr, "assertion \"status == RTEMS_SUCCESSFUL\" failed: file \"duolink\", line 42\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    trace.clear();
    const auto run = run_on_board([&] {
      spawn('L', 200, [] { trace += 'L'; });  // a less urgent task that never gets to run
      trace += 'a';
      __assert_func("duolink", 42, c.function, "status == RTEMS_SUCCESSFUL");
    });
    EXPECT_EQ(c.report, run.kernel);
    EXPECT_EQ("", run.console);
    EXPECT_EQ("a", trace);
    EXPECT_EQ(kFatalExitStatus, run.exit_status);
  }
}

rtems_task return_at_once(rtems_task_argument) { trace += 'T'; }

TEST_F(Executive, ATaskEntryThatReturnsIsAFatalError) {
  const auto run = run_on_board([] {
    rtems_id id = create_task('T', 1);
    rtems_task_start(id, return_at_once, 0);
    spawn('L', 50, [] { trace += 'L'; });
    target_sched_yield();
    trace += 'i';
  });
  EXPECT_EQ("T", trace);
  EXPECT_EQ(kFatalExitStatus, run.exit_status);
  EXPECT_NE(std::string::npos, run.kernel.find("fatal")) << run.kernel;
}

}  // namespace
