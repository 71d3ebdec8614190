// The cost of a task switch on the host board beside the two ways a host switches
// between fibers, measured in one run: a pair of ucontext fibers (swapcontext) and
// a pair of bare Boost.Context fibers (jump_fcontext). The board's switch is two
// tasks of one priority yielding to each other with sched_yield on a test board in
// virtual time, so it is whatever the executive and the board's fibers do, kernel
// entry included. In each benchmark one iteration is two switches, there and back.
//
// Figures are Google Benchmark's, median of the repetitions; the ratios at the end
// are of the medians' CPU time. Library options (--benchmark_filter, ...) apply.
#include <benchmark/benchmark.h>
#include <rtems.h>
#include <ucontext.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdio>
#include <vector>

#include "benchmark_runner.h"
#include "target/target_api.h"
#include "test_board.h"

namespace {

namespace fcontext = boost::context::detail;

constexpr std::size_t kStackBytes = std::size_t{64} * 1024;

// Seconds per switch, from the CPU time of the run.
benchmark::Counter per_switch() {
  return benchmark::Counter(
      2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- the board: two tasks of one priority yielding to each other ------------------

benchmark::State* board_state = nullptr;

// The timing task: each of its yields lets the partner run once.
rtems_task timed_yielder(rtems_task_argument) {
  for (auto _ : *board_state) {
    target_sched_yield();
  }
  target_exit(0);
}

rtems_task partner_yielder(rtems_task_argument) {
  for (;;) {
    target_sched_yield();
  }
}

bool start_task(char letter, rtems_task_entry entry) {
  rtems_id id = 0;
  return rtems_task_create(rtems_build_name('Y', 'L', 'D', letter), 1, 0, RTEMS_DEFAULT_MODES,
                           RTEMS_DEFAULT_ATTRIBUTES, &id) == RTEMS_SUCCESSFUL &&
         rtems_task_start(id, entry, 0) == RTEMS_SUCCESSFUL;
}

void BM_BoardTasksYielding(benchmark::State& state) {
  board_state = &state;
  board::testing::TestBoardOptions options;
  options.board.stop_at.reset();
  // The initialisation task cannot be preempted: both tasks start, it ends, and the
  // timing task, started first, runs first.
  const auto run = board::testing::run_on_board(
      [] {
        if (!start_task('A', timed_yielder) || !start_task('B', partner_yielder)) {
          target_exit(1);
        }
        rtems_task_delete(RTEMS_SELF);
      },
      options);
  if (run.exit_status != 0) {
    state.SkipWithError(
        ("the board ended with status " + std::to_string(run.exit_status) + ": " + run.kernel)
            .c_str());
    return;
  }
  state.counters["per_switch"] = per_switch();
}
BENCHMARK(BM_BoardTasksYielding);

// ---- a pair of ucontext fibers ----------------------------------------------------------

struct UcontextPair final {
  ucontext_t boot;
  ucontext_t timed;
  ucontext_t partner;
  benchmark::State* state = nullptr;
} ucontexts;

void ucontext_timed() {
  for (auto _ : *ucontexts.state) {
    swapcontext(&ucontexts.timed, &ucontexts.partner);
  }
  setcontext(&ucontexts.boot);
}

void ucontext_partner() {
  for (;;) {
    swapcontext(&ucontexts.partner, &ucontexts.timed);
  }
}

void BM_SwapcontextPair(benchmark::State& state) {
  static std::vector<char> stacks[2] = {std::vector<char>(kStackBytes),
                                        std::vector<char>(kStackBytes)};
  ucontexts.state = &state;
  ucontext_t* contexts[2] = {&ucontexts.timed, &ucontexts.partner};
  void (*bodies[2])() = {ucontext_timed, ucontext_partner};
  for (int i = 0; i < 2; ++i) {
    getcontext(contexts[i]);
    contexts[i]->uc_stack.ss_sp = stacks[i].data();
    contexts[i]->uc_stack.ss_size = stacks[i].size();
    contexts[i]->uc_link = nullptr;
    makecontext(contexts[i], bodies[i], 0);
  }
  swapcontext(&ucontexts.boot, &ucontexts.timed);
  state.counters["per_switch"] = per_switch();
}
BENCHMARK(BM_SwapcontextPair);

// ---- a pair of bare Boost.Context fibers ---------------------------------------------------

std::vector<char> fcontext_stacks[2] = {std::vector<char>(kStackBytes),
                                        std::vector<char>(kStackBytes)};

void fcontext_partner(fcontext::transfer_t from) {
  for (;;) {
    from = fcontext::jump_fcontext(from.fctx, nullptr);
  }
}

// Started with the state; returns to the fiber that started it when the loop ends.
void fcontext_timed(fcontext::transfer_t from) {
  const fcontext::fcontext_t boot = from.fctx;
  benchmark::State& state = *static_cast<benchmark::State*>(from.data);
  fcontext::fcontext_t partner = fcontext::make_fcontext(
      fcontext_stacks[1].data() + fcontext_stacks[1].size(), kStackBytes, fcontext_partner);
  for (auto _ : state) {
    partner = fcontext::jump_fcontext(partner, nullptr).fctx;
  }
  fcontext::jump_fcontext(boot, nullptr);
}

void BM_FcontextPair(benchmark::State& state) {
  const fcontext::fcontext_t timed = fcontext::make_fcontext(
      fcontext_stacks[0].data() + fcontext_stacks[0].size(), kStackBytes, fcontext_timed);
  fcontext::jump_fcontext(timed, &state);
  state.counters["per_switch"] = per_switch();
}
BENCHMARK(BM_FcontextPair);

}  // namespace

int main(int argc, char** argv) {
  bench::BenchmarkRunner runner;
  if (!runner.initialize(argc, argv)) {
    return 1;
  }
  runner.run();
  const double board = runner.median_cpu_seconds("BM_BoardTasksYielding");
  const double swapcontext_pair = runner.median_cpu_seconds("BM_SwapcontextPair");
  const double fcontext_pair = runner.median_cpu_seconds("BM_FcontextPair");
  std::printf("\nTask switch: ratios of the medians' CPU time per switch\n");
  bench::print_ratio("board tasks / swapcontext pair", board, swapcontext_pair);
  bench::print_ratio("board tasks / fcontext pair", board, fcontext_pair);
  return 0;
}
