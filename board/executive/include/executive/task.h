// One task of the executive: its identity, scheduling parameters, state, fiber
// and per-task C library state.
#pragma once

#include <rtems.h>

#include <cstdint>
#include <memory>

#include "executive/fiber.h"

namespace board {

class WaitQueue;

enum class TaskState { dormant, ready, blocked };

struct Task final {
  rtems_id id = 0;
  rtems_name name = 0;
  rtems_task_priority priority = 0;
  rtems_mode modes = 0;
  rtems_attribute attributes = 0;
  std::size_t stack_size = 0;
  void* stack_block = nullptr;  // the stack's share of the configured stack space
  TaskState state = TaskState::dormant;
  rtems_task_entry entry = nullptr;
  rtems_task_argument argument = 0;
  std::unique_ptr<Fiber> fiber;
  int errno_value = 0;  // the task's own errno

  // While blocked: the queue it waits on (if any), its watchdog, and how the wait ended.
  WaitQueue* waiting_on = nullptr;
  std::uint64_t watchdog_tick = 0;  // 0: no watchdog
  bool timed_out = false;

  // While ready: its neighbours in the ready queue of its priority (see ReadySet).
  Task* ready_next = nullptr;
  Task* ready_previous = nullptr;

  bool preemptible() const { return (modes & RTEMS_NO_PREEMPT) == 0; }
};

}  // namespace board
