// The executive: tasks on fibers, a priority scheduler that runs ready tasks of
// one priority in the order they became ready, non-preemptible tasks that keep
// the processor, and the tick watchdogs behind every timed wait. A task switch
// happens only inside a directive, a blocking call or the idle loop.
#pragma once

#include <rtems.h>
#include <rtems/config.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "executive/fiber.h"
#include "executive/ready_set.h"
#include "executive/task.h"
#include "executive/wait_queue.h"

namespace board {

class KernelPort;

struct ExecutiveConfig {
  std::uint32_t maximum_tasks = 0;
  std::uint32_t maximum_priority = 255;
  std::size_t minimum_stack_size = RTEMS_MINIMUM_STACK_SIZE;
  std::uint32_t idle_stack_size = RTEMS_MINIMUM_STACK_SIZE;
  void* (*idle_body)(std::uintptr_t) = nullptr;
  rtems_stack_allocate_hook stack_allocate = nullptr;
  rtems_stack_free_hook stack_free = nullptr;
  const rtems_extensions_table* extensions = nullptr;
  std::uint32_t extension_count = 0;
};

class Executive final {
 public:
  Executive(KernelPort& port, const ExecutiveConfig& config);
  ~Executive();
  Executive(const Executive&) = delete;
  Executive& operator=(const Executive&) = delete;

  // Creates the idle thread and starts the initialisation tasks, then runs tasks
  // until the board halts. Called once, on the boot fiber.
  void start_multitasking(const rtems_api_configuration_table& api);
  // Leaves the running task for the boot fiber for good (the board halts).
  void return_to_boot();

  Task* executing() const { return executing_; }
  bool multitasking() const { return executing_ != nullptr; }
  int* errno_location();

  rtems_status_code task_create(rtems_name name, rtems_task_priority priority,
                                std::size_t stack_size, rtems_mode modes,
                                rtems_attribute attributes, rtems_id* id);
  rtems_status_code task_start(rtems_id id, rtems_task_entry entry, rtems_task_argument argument);
  rtems_status_code task_delete(rtems_id id);
  Task* find_task(rtems_id id) const;

  // The executing task goes behind the other ready tasks of its priority.
  void yield() {
    ready_.remove(*executing_);
    ready_.push_back(*executing_);
    dispatch();
  }
  // Blocks the executing task on `queue` (or on nothing) until it is woken, or
  // until clock tick `watchdog_tick` if that is not 0. Returns false on time-out.
  bool block(WaitQueue* queue, std::uint64_t watchdog_tick);
  // Makes a blocked task ready; it runs when the scheduler picks it.
  void unblock(Task* task);
  // Gives the processor to a more urgent ready task if the executing one allows it.
  // Every kernel entry asks, and almost always no task is more urgent: the check is
  // inline so that the answer costs no call.
  void preempt_if_needed() {
    if (executing_ == nullptr || !executing_->preemptible()) {
      return;
    }
    Task* next = heir();
    if (next != nullptr && next->priority < executing_->priority) {
      dispatch();
    }
  }
  // Clock tick `tick` has happened: expires the watchdogs due. The board calls
  // this on the tick of the earliest watchdog, which the executive keeps armed.
  void clock_tick(std::uint64_t tick);

  std::uint32_t task_count() const;

 private:
  static void task_body();
  static void idle_fiber_body();
  Task* heir() const { return ready_.first(); }
  void make_ready(Task* task);
  void remove_ready(Task* task);
  void dispatch();
  void reap();
  void arm_earliest_watchdog();
  void release(std::unique_ptr<Task> task);

  KernelPort& port_;
  ExecutiveConfig config_;
  Fiber boot_fiber_;
  std::vector<std::unique_ptr<Task>> tasks_;  // one slot per configured task
  std::unique_ptr<Task> idle_;
  Task* executing_ = nullptr;
  ReadySet ready_;
  std::multimap<std::uint64_t, Task*> watchdogs_;
  std::vector<std::unique_ptr<Task>> zombies_;  // deleted, still on its own fiber
  int boot_errno_ = 0;
};

}  // namespace board
