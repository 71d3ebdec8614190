// Sleeping and yielding for target code. Sleeps end on a clock tick: the first
// tick at or after the requested interval has passed, so a sleep is never short.
#include "board.h"
#include "executive/executive.h"
#include "target/target_api.h"
#include "target/target_errno.h"

using board::Board;

extern "C" {

int target_sched_yield() {
  Board& board = Board::current();
  board.kernel_entry();
  board.executive().yield();
  return 0;
}

int target_nanosleep(const target_timespec* request, target_timespec* remaining) {
  Board& board = Board::current();
  board.kernel_entry();
  if (request == nullptr || request->tv_sec < 0 || request->tv_nsec < 0 ||
      request->tv_nsec >= board::kSecond) {
    *board.executive().errno_location() = board::target_errno::einval;
    return -1;
  }
  const board::BoardTime interval =
      static_cast<board::BoardTime>(request->tv_sec) * board::kSecond + request->tv_nsec;
  if (interval == 0) {
    board.executive().yield();
  } else {
    board.executive().block(nullptr, board.tick_at_or_after(board.clock().now() + interval));
  }
  if (remaining != nullptr) {
    remaining->tv_sec = 0;
    remaining->tv_nsec = 0;
  }
  return 0;
}

unsigned int target_sleep(unsigned int seconds) {
  const target_timespec request{static_cast<long>(seconds), 0};
  target_nanosleep(&request, nullptr);
  return 0;
}

}  // extern "C"
