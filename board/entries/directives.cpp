// The Classic API directives of target code: each is a kernel entry, may be made
// to fail by --fail as the executive would fail it, and then acts on the board's
// executive.
#include <rtems.h>

#include "board.h"
#include "executive/executive.h"
#include "executive/semaphores.h"

using board::Board;

extern "C" {

rtems_status_code rtems_task_create(rtems_name name, rtems_task_priority initial_priority,
                                    size_t stack_size, rtems_mode initial_modes,
                                    rtems_attribute attribute_set, rtems_id* id) {
  Board& board = Board::current();
  board.kernel_entry();
  // The injected failure returns before the executive is called, so no slot or stack is taken and
  // the caller's id is left unwritten.
  if (board.faults().fires("task_create")) {
    return RTEMS_TOO_MANY;  // no free task object
  }
  return board.executive().task_create(name, initial_priority, stack_size, initial_modes,
                                       attribute_set, id);
}

rtems_status_code rtems_task_start(rtems_id id, rtems_task_entry entry_point,
                                   rtems_task_argument argument) {
  Board& board = Board::current();
  board.kernel_entry();
  // A failure here leaves the task created but dormant, still holding its slot and stack until the
  // caller deletes it.
  if (board.faults().fires("task_start")) {
    return RTEMS_INCORRECT_STATE;  // the task is not dormant
  }
  return board.executive().task_start(id, entry_point, argument);
}

rtems_status_code rtems_task_delete(rtems_id id) {
  Board& board = Board::current();
  board.kernel_entry();
  if (board.faults().fires("task_delete")) {
    // The status depends on how the caller named the task, so that it suits the request; in both
    // cases the task goes on existing.
    return id == RTEMS_SELF ? RTEMS_ILLEGAL_ON_SELF : RTEMS_INVALID_ID;
  }
  return board.executive().task_delete(id);
}

// The semaphore directives consult no fault point. The priority ceiling is ignored, and the other
// arguments go to the semaphores as given.
rtems_status_code rtems_semaphore_create(rtems_name name, uint32_t count,
                                         rtems_attribute attribute_set,
                                         rtems_task_priority priority_ceiling, rtems_id* id) {
  (void)priority_ceiling;
  Board& board = Board::current();
  board.kernel_entry();
  return board.semaphores().create(name, count, attribute_set, id);
}

rtems_status_code rtems_semaphore_obtain(rtems_id id, rtems_option option_set,
                                         rtems_interval timeout) {
  Board& board = Board::current();
  board.kernel_entry();
  const bool wait = (option_set & RTEMS_NO_WAIT) == 0;
  // The relative timeout becomes an absolute tick: a timeout of 5 at tick 100 gives 105. Without a
  // timeout the value is 0, which Executive::block() also takes to mean no watchdog. The value is
  // computed even for RTEMS_NO_WAIT, where wait is false.
  const std::uint64_t watchdog =
      timeout == RTEMS_NO_TIMEOUT ? 0 : board.ticks_since_boot() + timeout;
  return board.semaphores().obtain(id, wait, watchdog);
}

rtems_status_code rtems_semaphore_release(rtems_id id) {
  Board& board = Board::current();
  board.kernel_entry();
  return board.semaphores().release(id);
}

}  // extern "C"
