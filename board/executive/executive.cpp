// The executive's scheduler and task directives (see executive.h).
#include "executive/executive.h"

#include <algorithm>
#include <utility>

#include "executive/kernel_port.h"

namespace board {

namespace {

// Classic task identifiers: API class 1, object class 1, node 1, then the slot.
constexpr rtems_id kTaskIdBase = 0x0a010000;
// The upper half differs from kTaskIdBase, so find_task() does not find the idle task, and
// directives given this id answer RTEMS_INVALID_ID.
constexpr rtems_id kIdleId = 0x09010001;

// The host stack behind a task's configured stack: the board's own code (console
// formatting, drivers) runs on it, so it is far larger than the target's.
constexpr std::size_t kHostStackBytes = 256 * 1024;

// The executive whose tasks' fibers run: a fiber's body starts with no argument.
Executive* multitasking_executive = nullptr;

}  // namespace

Executive::Executive(KernelPort& port, const ExecutiveConfig& config)
    : port_(port), config_(config), tasks_(config.maximum_tasks) {}

Executive::~Executive() = default;

// Each task has its own error number; the boot one serves while no task executes, before
// multitasking starts and after return_to_boot().
int* Executive::errno_location() {
  return executing_ != nullptr ? &executing_->errno_value : &boot_errno_;
}

std::uint32_t Executive::task_count() const {
  return static_cast<std::uint32_t>(std::count_if(
      tasks_.begin(), tasks_.end(), [](const auto& task) { return task != nullptr; }));
}

Task* Executive::find_task(rtems_id id) const {
  // The low half is the slot plus one: 0x0a010003 is slot 2. A low half of 0 wraps to a huge slot
  // number, which the size check turns away.
  if ((id & 0xffff0000u) != kTaskIdBase) {
    return nullptr;
  }
  const rtems_id slot = (id & 0xffffu) - 1;
  return slot < tasks_.size() ? tasks_[slot].get() : nullptr;
}

// ---- scheduling ---------------------------------------------------------------

void Executive::make_ready(Task* task) {
  // This only enters the task in the ready set; the processor changes hands when a caller goes on
  // to dispatch.
  task->state = TaskState::ready;
  ready_.push_back(*task);
}

void Executive::remove_ready(Task* task) { ready_.remove(*task); }

void Executive::dispatch() {
  Task* next = heir();
  if (next == executing_) {
    return;
  }
  Task* previous = executing_;
  // Must be set before the switch, because a fiber that starts for the first time finds its task
  // through executing_. The lines after the switch run when the previous task is resumed, perhaps
  // many switches later.
  executing_ = next;
  Fiber::switch_to(*previous->fiber, *next->fiber);
  // A deleted task leaves a zombie only rarely; most switches have none to reap.
  if (!zombies_.empty()) {
    // This runs on the resumed task's stack. A task that starts for the first time enters
    // task_body() instead, so a zombie may wait for a later switch.
    reap();
  }
}

void Executive::reap() {
  for (auto& zombie : zombies_) {
    // The executing task is skipped because destroying its fiber would take away the stack this
    // code runs on.
    if (zombie.get() != executing_) {
      zombie.reset();
    }
  }
  zombies_.erase(std::remove(zombies_.begin(), zombies_.end(), nullptr), zombies_.end());
}

// Suspends the executing task until unblock() and returns false if the watchdog ended the wait. A
// null queue waits on time alone, and a tick of 0 waits without limit.
bool Executive::block(WaitQueue* queue, std::uint64_t watchdog_tick) {
  Task* task = executing_;
  // The task must leave the ready set before dispatch(), or heir() could choose it again.
  remove_ready(task);
  task->state = TaskState::blocked;
  task->timed_out = false;
  task->waiting_on = queue;
  if (queue != nullptr) {
    queue->push(task);
  }
  task->watchdog_tick = watchdog_tick;
  if (watchdog_tick != 0) {
    watchdogs_.emplace(watchdog_tick, task);
    arm_earliest_watchdog();
  }
  dispatch();
  return !task->timed_out;
}

// Ends a wait from either side, event or watchdog, and undoes what block() set up. A task that is
// not blocked is left alone, so a second call changes nothing. It does not dispatch.
void Executive::unblock(Task* task) {
  if (task->state != TaskState::blocked) {
    return;
  }
  if (task->waiting_on != nullptr) {
    task->waiting_on->remove(task);
    task->waiting_on = nullptr;
  }
  if (task->watchdog_tick != 0) {
    // Several tasks may share a tick, so the entry is picked by its task: with two waiting for
    // tick 105, only the given one loses its watchdog.
    auto [first, last] = watchdogs_.equal_range(task->watchdog_tick);
    for (auto it = first; it != last; ++it) {
      if (it->second == task) {
        watchdogs_.erase(it);
        break;
      }
    }
    task->watchdog_tick = 0;
    arm_earliest_watchdog();
  }
  make_ready(task);
}

// With watchdogs at 100, 103 and 105, a call at tick 103 wakes the first two and leaves 105 armed.
// The tasks only become ready here; this function makes no switch.
void Executive::clock_tick(std::uint64_t tick) {
  while (!watchdogs_.empty() && watchdogs_.begin()->first <= tick) {
    Task* task = watchdogs_.begin()->second;
    watchdogs_.erase(watchdogs_.begin());
    // The entry is already erased, so clearing the tick keeps unblock() from searching for it.
    // timed_out is set before the task is ready, since block() reads it on resuming.
    task->watchdog_tick = 0;
    task->timed_out = true;
    unblock(task);
  }
  arm_earliest_watchdog();
}

// Called whenever the watchdog set may have a new earliest entry; 0 tells the port that none is
// pending, as it does in a task.
void Executive::arm_earliest_watchdog() {
  port_.set_watchdog_tick(watchdogs_.empty() ? 0 : watchdogs_.begin()->first);
}

// ---- start-up -------------------------------------------------------------------

void Executive::task_body() {
  // A fiber body gets no argument, so the task is reached through this pointer and executing_,
  // both set before the first switch into a fiber.
  Executive& executive = *multitasking_executive;
  Task* task = executive.executing_;
  task->entry(task->argument);
  // A task entry must not return; the executive treats it as a fatal error.
  executive.port_.fatal(INTERNAL_ERROR_CORE, RTEMS_TASK_EXITTED);
}

void Executive::idle_fiber_body() {
  Executive& executive = *multitasking_executive;
  executive.config_.idle_body(0);
  executive.port_.fatal(INTERNAL_ERROR_CORE, RTEMS_TASK_EXITTED);
}

void Executive::start_multitasking(const rtems_api_configuration_table& api) {
  // task_create() admits priorities up to maximum_priority, so this one check keeps every task's
  // priority within the ready set's range.
  if (config_.maximum_priority >= ReadySet::kPriorities) {
    port_.fatal(INTERNAL_ERROR_CORE, RTEMS_INVALID_PRIORITY);
  }
  // The idle task is kept outside tasks_, so it uses none of the configured slots and the create
  // extensions do not see it. It has the highest priority number and gives heir() a candidate when
  // the other tasks are blocked.
  idle_ = std::make_unique<Task>();
  idle_->id = kIdleId;
  idle_->name = rtems_build_name('I', 'D', 'L', 'E');
  idle_->priority = config_.maximum_priority;
  idle_->stack_size = config_.idle_stack_size;
  idle_->stack_block = config_.stack_allocate(idle_->stack_size);
  if (idle_->stack_block == nullptr) {
    port_.fatal(INTERNAL_ERROR_CORE, RTEMS_UNSATISFIED);
  }
  idle_->fiber = std::make_unique<Fiber>(&Executive::idle_fiber_body, kHostStackBytes);
  make_ready(idle_.get());

  for (std::uint32_t i = 0; i < api.number_of_initialization_tasks; ++i) {
    const rtems_initialization_tasks_table& entry = api.User_initialization_tasks_table[i];
    rtems_id id = 0;
    rtems_status_code status = task_create(entry.name, entry.initial_priority, entry.stack_size,
                                           entry.mode_set, entry.attribute_set, &id);
    // A task is started only if its creation succeeded, and the first status that is not
    // successful, from either call, becomes the fatal code.
    if (status == RTEMS_SUCCESSFUL) {
      status = task_start(id, entry.entry_point, entry.argument);
    }
    if (status != RTEMS_SUCCESSFUL) {
      port_.fatal(INTERNAL_ERROR_RTEMS_API, status);
    }
  }

  // The heir and the static pointer must be in place before the switch, because the fiber bodies
  // read both. The switch saves the boot context, so this function returns only after
  // return_to_boot() switches back to it.
  executing_ = heir();
  multitasking_executive = this;
  Fiber::switch_to(boot_fiber_, *executing_->fiber);
}

void Executive::return_to_boot() {
  // Kept in a local because the switch still needs this task's fiber after executing_ is cleared.
  Task* task = executing_;
  executing_ = nullptr;
  Fiber::switch_to(*task->fiber, boot_fiber_);
}

// ---- task directives --------------------------------------------------------------

rtems_status_code Executive::task_create(rtems_name name, rtems_task_priority priority,
                                         std::size_t stack_size, rtems_mode modes,
                                         rtems_attribute attributes, rtems_id* id) {
  // The arguments are checked before anything is allocated, so a refused call leaves no trace. A
  // created task stays out of the ready set until task_start().
  if (id == nullptr) {
    return RTEMS_INVALID_ADDRESS;
  }
  if (name == 0) {
    return RTEMS_INVALID_NAME;
  }
  if (priority == 0 || priority > config_.maximum_priority) {
    return RTEMS_INVALID_PRIORITY;
  }
  // Time slicing is not provided: a task that asks for it is refused rather than
  // silently run without it.
  if ((modes & RTEMS_TIMESLICE) != 0) {
    return RTEMS_NOT_IMPLEMENTED;
  }
  // The lowest free slot is taken, so the id of a deleted task can be given out again to a later
  // one.
  auto free_slot = std::find(tasks_.begin(), tasks_.end(), nullptr);
  if (free_slot == tasks_.end()) {
    return RTEMS_TOO_MANY;
  }
  auto task = std::make_unique<Task>();
  // A smaller request is raised to the configured minimum: 1000 bytes under a minimum of 4096 gets
  // 4096.
  task->stack_size = std::max(stack_size, config_.minimum_stack_size);
  task->stack_block = config_.stack_allocate(task->stack_size);
  if (task->stack_block == nullptr) {
    return RTEMS_UNSATISFIED;
  }
  task->id = kTaskIdBase | static_cast<rtems_id>(free_slot - tasks_.begin() + 1);
  task->name = name;
  task->priority = priority;
  task->modes = modes;
  task->attributes = attributes;
  *id = task->id;
  *free_slot = std::move(task);
  // The id and the slot are filled before the extensions run, so that a create hook can look the
  // new task up, as newlib_create_hook() does. The creator is 0 while no task is executing.
  const rtems_id creator = executing_ != nullptr ? executing_->id : 0;
  for (std::uint32_t i = 0; i < config_.extension_count; ++i) {
    if (config_.extensions[i].thread_create != nullptr) {
      config_.extensions[i].thread_create(creator, *id);
    }
  }
  return RTEMS_SUCCESSFUL;
}

rtems_status_code Executive::task_start(rtems_id id, rtems_task_entry entry,
                                        rtems_task_argument argument) {
  if (entry == nullptr) {
    return RTEMS_INVALID_ADDRESS;
  }
  Task* task = find_task(id);
  if (task == nullptr) {
    return RTEMS_INVALID_ID;
  }
  // Only a created task that has not been started passes, so a second start of the same task is
  // refused.
  if (task->state != TaskState::dormant) {
    return RTEMS_INCORRECT_STATE;
  }
  task->entry = entry;
  task->argument = argument;
  task->fiber = std::make_unique<Fiber>(&Executive::task_body, kHostStackBytes);
  // The entry, argument and fiber must be complete by now: once ready, the task may run before
  // this call returns to its caller.
  make_ready(task);
  preempt_if_needed();
  return RTEMS_SUCCESSFUL;
}

// Takes over a task whose slot is already empty, so find_task() no longer finds it while the
// delete extensions run. Its configured stack block is given back here, separately from the host
// stack in its fiber.
void Executive::release(std::unique_ptr<Task> task) {
  for (std::uint32_t i = 0; i < config_.extension_count; ++i) {
    if (config_.extensions[i].thread_delete != nullptr) {
      config_.extensions[i].thread_delete(executing_ != nullptr ? executing_->id : 0, task->id);
    }
  }
  config_.stack_free(task->stack_block);
  task->stack_block = nullptr;
  // A task deleting itself still runs on its fiber's stack, so it is kept as a zombie for reap().
  // Any other task is destroyed when this function ends.
  if (task.get() == executing_) {
    zombies_.push_back(std::move(task));
  }
}

rtems_status_code Executive::task_delete(rtems_id id) {
  Task* task = id == RTEMS_SELF ? executing_ : find_task(id);
  if (task == nullptr || task == idle_.get()) {
    return RTEMS_INVALID_ID;
  }
  if (task->state == TaskState::ready) {
    remove_ready(task);
  } else if (task->state == TaskState::blocked) {
    // unblock() takes the task off its wait queue and cancels its watchdog but also makes it
    // ready, so it must then be removed from the ready set. A dormant task is in none of these and
    // needs neither step.
    unblock(task);
    remove_ready(task);
  }
  auto slot = std::find_if(tasks_.begin(), tasks_.end(),
                           [task](const auto& owned) { return owned.get() == task; });
  // Settled before release(), which may destroy the task that the pointer refers to.
  const bool self = task == executing_;
  release(std::move(*slot));
  if (self) {
    dispatch();  // does not come back: the task is gone
  }
  return RTEMS_SUCCESSFUL;
}

}  // namespace board
