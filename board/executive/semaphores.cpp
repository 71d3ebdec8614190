// Classic counting semaphores (see semaphores.h).
#include "executive/semaphores.h"

#include <algorithm>

#include "executive/executive.h"

namespace board {

namespace {

// Classic semaphore identifiers: API class 1, object class 3, node 1, then the slot.
constexpr rtems_id kSemaphoreIdBase = 0x1a010000;

}  // namespace

Semaphores::Semaphores(Executive& executive, std::uint32_t maximum)
    : executive_(executive), slots_(maximum) {}

std::uint32_t Semaphores::count() const {
  return static_cast<std::uint32_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const auto& slot) { return slot != nullptr; }));
}

Semaphores::Semaphore* Semaphores::find(rtems_id id) {
  // The upper half must equal the base exactly, so ids of another class or node find nothing.
  if ((id & 0xffff0000u) != kSemaphoreIdBase) {
    return nullptr;
  }
  // Slots are numbered from 1 in an id: 0x1a010003 gives index 2. A low half of 0 wraps to
  // 0xffffffff, which the bounds check below turns away.
  const rtems_id slot = (id & 0xffffu) - 1;
  return slot < slots_.size() ? slots_[slot].get() : nullptr;
}

rtems_status_code Semaphores::create(rtems_name name, std::uint32_t count,
                                     rtems_attribute attributes, rtems_id* id) {
  if (id == nullptr) {
    return RTEMS_INVALID_ADDRESS;
  }
  if (name == 0) {
    return RTEMS_INVALID_NAME;
  }
  // Only counting semaphores with first-come, first-served waiters are provided.
  if ((attributes & (RTEMS_BINARY_SEMAPHORE | RTEMS_SIMPLE_BINARY_SEMAPHORE | RTEMS_PRIORITY)) !=
      0) {
    return RTEMS_NOT_DEFINED;
  }
  // The lowest empty slot is taken, so the first semaphore gets id 0x1a010001. Names are not
  // compared, so two semaphores may share one.
  auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
  if (free_slot == slots_.end()) {
    return RTEMS_TOO_MANY;
  }
  auto semaphore = std::make_unique<Semaphore>();
  semaphore->name = name;
  semaphore->count = count;
  *free_slot = std::move(semaphore);
  *id = kSemaphoreIdBase | static_cast<rtems_id>(free_slot - slots_.begin() + 1);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code Semaphores::obtain(rtems_id id, bool wait, std::uint64_t watchdog_tick) {
  Semaphore* semaphore = find(id);
  if (semaphore == nullptr) {
    return RTEMS_INVALID_ID;
  }
  // Units are counted only while nobody waits, so a positive count means there is no waiter to
  // overtake.
  if (semaphore->count > 0) {
    --semaphore->count;
    return RTEMS_SUCCESSFUL;
  }
  if (!wait) {
    return RTEMS_UNSATISFIED;
  }
  // A release hands the unit straight to the first waiter.
  return executive_.block(&semaphore->waiters, watchdog_tick) ? RTEMS_SUCCESSFUL : RTEMS_TIMEOUT;
}

// For callers that may be switched away from: the waiter is made ready first, and only a
// successful release then gives it the chance to preempt.
rtems_status_code Semaphores::release(rtems_id id) {
  const rtems_status_code status = release_from_interrupt(id);
  if (status == RTEMS_SUCCESSFUL) {
    executive_.preempt_if_needed();
  }
  return status;
}

rtems_status_code Semaphores::release_from_interrupt(rtems_id id) {
  Semaphore* semaphore = find(id);
  if (semaphore == nullptr) {
    return RTEMS_INVALID_ID;
  }
  if (semaphore->waiters.empty()) {
    ++semaphore->count;
  } else {
    // The count stays at 0 here. Raising it too would let another task obtain the same unit before
    // the woken one runs.
    executive_.unblock(semaphore->waiters.pop());
  }
  return RTEMS_SUCCESSFUL;
}

}  // namespace board
