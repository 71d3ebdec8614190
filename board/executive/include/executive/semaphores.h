// Classic counting semaphores, the objects on which drivers make tasks wait.
// Waiters are served in the order in which they began to wait.
#pragma once

#include <rtems.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "executive/wait_queue.h"

namespace board {

class Executive;

class Semaphores final {
 public:
  Semaphores(Executive& executive, std::uint32_t maximum);

  rtems_status_code create(rtems_name name, std::uint32_t count, rtems_attribute attributes,
                           rtems_id* id);
  // `watchdog_tick` is the clock tick at which a wait gives up, 0 for never.
  rtems_status_code obtain(rtems_id id, bool wait, std::uint64_t watchdog_tick);
  rtems_status_code release(rtems_id id);
  // A release from an interrupt handler: the first waiter becomes ready but the
  // processor is not passed here, in the middle of the board's event loop; the
  // kernel entry or idle step that ran the handler dispatches afterwards.
  rtems_status_code release_from_interrupt(rtems_id id);
  std::uint32_t count() const;

 private:
  struct Semaphore {
    rtems_name name = 0;
    std::uint32_t count = 0;
    WaitQueue waiters;
  };
  Semaphore* find(rtems_id id);

  Executive& executive_;
  std::vector<std::unique_ptr<Semaphore>> slots_;
};

}  // namespace board
