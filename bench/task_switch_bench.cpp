// The cost of a task switch on the host board, beside two host baselines measured
// in the same run: two plain functions handing control to each other through a
// function pointer, and two ucontext fibers switching with swapcontext, the
// mechanism the board's tasks run on. The board's switch is two tasks of one
// priority yielding to each other with sched_yield on a test board in virtual time.
//
// Host time is measured with the steady clock over many switches, best of a few
// repetitions. Each yield also charges the kernel-entry quantum to the board clock;
// that is board time, reported beside the host cost, and costs the host nothing.
#include <ucontext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "target/target_api.h"
#include "test_board.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kSwitches = 1'000'000;  // per repetition, for each contender
constexpr int kRepetitions = 5;

double ns_per_switch(Clock::duration elapsed, long switches) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         static_cast<double>(switches);
}

// ---- the board: two tasks yielding to each other ------------------------------------

struct BoardMeasure {
  Clock::time_point host_start;
  Clock::time_point host_end;
  board::BoardTime board_start = 0;
  board::BoardTime board_end = 0;
  long yields = 0;
} measure;

// The task that starts first takes the start times; the other, which finishes the
// count after the first has ended, takes the end times and ends the run.
rtems_task yielder(rtems_task_argument starts_first) {
  board::Board& board = board::Board::current();
  if (starts_first != 0) {
    measure.board_start = board.clock().now();
    measure.host_start = Clock::now();
  }
  for (long i = 0; i < kSwitches / 2; ++i) {
    target_sched_yield();
  }
  if (starts_first == 0) {
    measure.host_end = Clock::now();
    measure.board_end = board.clock().now();
    target_exit(0);
  }
  rtems_task_delete(RTEMS_SELF);
}

void start_yielder(char letter, rtems_task_argument starts_first) {
  rtems_id id = 0;
  if (rtems_task_create(rtems_build_name('Y', 'L', 'D', letter), 1, 0, RTEMS_DEFAULT_MODES,
                        RTEMS_DEFAULT_ATTRIBUTES, &id) != RTEMS_SUCCESSFUL ||
      rtems_task_start(id, yielder, starts_first) != RTEMS_SUCCESSFUL) {
    std::fputs("cannot start the yielding tasks\n", stderr);
    std::exit(1);
  }
}

// Host nanoseconds and board nanoseconds per switch.
std::pair<double, double> measure_board() {
  measure = {};
  const auto run = board::testing::run_on_board([] {
    start_yielder('A', 1);
    start_yielder('B', 0);
    rtems_task_delete(RTEMS_SELF);
  });
  if (run.exit_status != 0) {
    std::fprintf(stderr, "the board run failed with status %d: %s\n", run.exit_status,
                 run.kernel.c_str());
    std::exit(1);
  }
  return {ns_per_switch(measure.host_end - measure.host_start, kSwitches),
          static_cast<double>(measure.board_end - measure.board_start) /
              static_cast<double>(kSwitches)};
}

// ---- baseline: two functions handing over through a function pointer -------------------

struct Hop;
using HopFunction = Hop (*)(long&);
struct Hop {
  HopFunction next;
};

__attribute__((noinline)) Hop ping(long& remaining);
__attribute__((noinline)) Hop pong(long& remaining);

Hop ping(long& remaining) {
  --remaining;
  return {pong};
}

Hop pong(long& remaining) {
  --remaining;
  return {ping};
}

double measure_function_pointers() {
  long remaining = kSwitches;
  volatile HopFunction next = ping;  // keeps the compiler from resolving the calls
  const auto start = Clock::now();
  while (remaining > 0) {
    next = next(remaining).next;
  }
  return ns_per_switch(Clock::now() - start, kSwitches);
}

// ---- baseline: a swapcontext pair ---------------------------------------------------------

ucontext_t main_context;
ucontext_t fiber_contexts[2];
long fiber_switches_left = 0;

void fiber_body(int self) {
  const int other = 1 - self;
  while (fiber_switches_left > 0) {
    --fiber_switches_left;
    swapcontext(&fiber_contexts[self], &fiber_contexts[other]);
  }
  setcontext(&main_context);
}

void fiber0() { fiber_body(0); }
void fiber1() { fiber_body(1); }

double measure_swapcontext() {
  constexpr std::size_t kStackBytes = std::size_t{64} * 1024;
  static std::vector<char> stacks[2] = {std::vector<char>(kStackBytes),
                                        std::vector<char>(kStackBytes)};
  for (int i = 0; i < 2; ++i) {
    getcontext(&fiber_contexts[i]);
    fiber_contexts[i].uc_stack.ss_sp = stacks[i].data();
    fiber_contexts[i].uc_stack.ss_size = stacks[i].size();
    fiber_contexts[i].uc_link = &main_context;
    makecontext(&fiber_contexts[i], i == 0 ? fiber0 : fiber1, 0);
  }
  fiber_switches_left = kSwitches;
  const auto start = Clock::now();
  swapcontext(&main_context, &fiber_contexts[0]);
  return ns_per_switch(Clock::now() - start, kSwitches);
}

}  // namespace

int main() {
  double board_ns = 1e300;
  double board_time_ns = 0;
  double function_ns = 1e300;
  double swapcontext_ns = 1e300;
  for (int i = 0; i < kRepetitions; ++i) {
    const auto [host, board_time] = measure_board();
    board_ns = std::min(board_ns, host);
    board_time_ns = board_time;
    function_ns = std::min(function_ns, measure_function_pointers());
    swapcontext_ns = std::min(swapcontext_ns, measure_swapcontext());
  }
  std::printf("Task switch cost, best of %d runs of %ld switches each (host time)\n", kRepetitions,
              kSwitches);
  std::printf("  %-52s %10.1f ns per switch\n",
              "board: two tasks yielding to each other (sched_yield)", board_ns);
  std::printf("  %-52s %10.1f ns per switch\n", "host: swapcontext pair", swapcontext_ns);
  std::printf("  %-52s %10.1f ns per switch\n", "host: two functions through a function pointer",
              function_ns);
  std::printf("Ratios\n");
  std::printf("  %-52s %10.2f\n", "board switch / swapcontext switch", board_ns / swapcontext_ns);
  std::printf("  %-52s %10.2f\n", "board switch / function pointer call", board_ns / function_ns);
  std::printf("Board time charged per switch (the kernel-entry quantum, not host time): %.0f ns\n",
              board_time_ns);
  return 0;
}
