// Event scheduler (see event_scheduler.h).
#include "time/event_scheduler.h"

namespace board {

namespace {

constexpr unsigned kSlotBits = 32;

}  // namespace

EventScheduler::EventId EventScheduler::schedule_at(BoardTime when, Callback callback) {
  std::uint32_t slot = 0;
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  slots_[slot].callback = callback;
  heap_.emplace_back();
  sift_up(static_cast<std::uint32_t>(heap_.size() - 1), HeapEntry{when, next_order_++, slot});
  return EventId{slots_[slot].generation} << kSlotBits | slot;
}

bool EventScheduler::cancel(EventId id) {
  const auto slot = static_cast<std::uint32_t>(id);
  const auto generation = static_cast<std::uint32_t>(id >> kSlotBits);
  // A slot's generation changes as its event runs or is cancelled.
  if (slot >= slots_.size() || slots_[slot].generation != generation) {
    return false;
  }
  remove_from_heap(slots_[slot].heap_index);
  release(slot);
  return true;
}

std::optional<BoardTime> EventScheduler::next_time() const {
  if (heap_.empty()) {
    return std::nullopt;
  }
  return heap_.front().when;
}

bool EventScheduler::run_due(BoardTime until) {
  bool ran = false;
  while (!heap_.empty() && heap_.front().when <= until) {
    const HeapEntry entry = heap_.front();
    remove_from_heap(0);
    // The callback is taken out before its slot is given back: it may schedule
    // events of its own, which can reuse the slot or grow the slab.
    Callback callback = slots_[entry.slot].callback;
    release(entry.slot);
    event_time_ = entry.when;
    callback();
    ran = true;
  }
  return ran;
}

void EventScheduler::place(std::uint32_t index, const HeapEntry& entry) {
  heap_[index] = entry;
  slots_[entry.slot].heap_index = index;
}

void EventScheduler::sift_up(std::uint32_t index, HeapEntry entry) {
  while (index > 0) {
    const std::uint32_t parent = (index - 1) / 2;
    if (!entry.before(heap_[parent])) {
      break;
    }
    place(index, heap_[parent]);
    index = parent;
  }
  place(index, entry);
}

void EventScheduler::sift_down(std::uint32_t index, HeapEntry entry) {
  const auto size = static_cast<std::uint32_t>(heap_.size());
  for (;;) {
    std::uint32_t child = 2 * index + 1;
    if (child >= size) {
      break;
    }
    if (child + 1 < size && heap_[child + 1].before(heap_[child])) {
      ++child;
    }
    if (!heap_[child].before(entry)) {
      break;
    }
    place(index, heap_[child]);
    index = child;
  }
  place(index, entry);
}

void EventScheduler::remove_from_heap(std::uint32_t index) {
  const HeapEntry last = heap_.back();
  heap_.pop_back();
  if (index == heap_.size()) {
    return;
  }
  // The last entry fills the hole, then moves whichever way restores the order.
  if (index > 0 && last.before(heap_[(index - 1) / 2])) {
    sift_up(index, last);
  } else {
    sift_down(index, last);
  }
}

void EventScheduler::release(std::uint32_t slot) {
  Slot& released = slots_[slot];
  // Generation 0 is skipped so that no identifier is 0.
  if (++released.generation == 0) {
    released.generation = 1;
  }
  free_slots_.push_back(slot);
}

}  // namespace board
