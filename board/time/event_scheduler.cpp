// Event scheduler (see event_scheduler.h).
#include "time/event_scheduler.h"

#include <algorithm>

namespace board {

namespace {

constexpr unsigned kSlotBits = 32;

}  // namespace

EventScheduler::EventId EventScheduler::schedule_at(BoardTime when, Callback callback) {
  return schedule(when, next_order_++, callback);
}

EventScheduler::EventId EventScheduler::schedule_outside_at(BoardTime when, Callback callback) {
  return schedule(when, next_outside_order_++, callback);
}

EventScheduler::EventId EventScheduler::schedule(BoardTime when, std::uint64_t order,
                                                 Callback callback) {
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
  sift_up(static_cast<std::uint32_t>(heap_.size() - 1), HeapEntry{when, order, slot});
  next_due_ = std::min(next_due_, when);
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
  update_next_due();
  return true;
}

std::optional<BoardTime> EventScheduler::next_time() const {
  std::optional<BoardTime> next;
  if (!heap_.empty()) {
    next = heap_.front().when;
  }
  if (armed_tick_ != 0 && tick_period_ > 0) {
    const BoardTime tick = static_cast<BoardTime>(armed_tick_) * tick_period_;
    if (!next || tick < *next) {
      next = tick;
    }
  }
  return next;
}

bool EventScheduler::run_due_events(BoardTime until) {
  bool ran = false;
  for (;;) {
    const HeapEntry* next_event =
        !heap_.empty() && heap_.front().when <= until ? &heap_.front() : nullptr;
    if (pass_ticks(next_event, until)) {
      ran = true;
      continue;  // the armed tick's callback may have changed what comes next
    }
    if (next_event == nullptr) {
      update_next_due();
      return ran;
    }
    const HeapEntry entry = *next_event;
    remove_from_heap(0);
    // The callback is taken out before its slot is given back: it may schedule
    // events of its own, which can reuse the slot or grow the slab.
    Callback callback = slots_[entry.slot].callback;
    release(entry.slot);
    event_time_ = entry.when;
    callback();
    ran = true;
  }
}

void EventScheduler::start_tick(BoardTime period, Callback on_armed_tick) {
  tick_period_ = period;
  tick_order_ = next_order_;
  on_armed_tick_ = on_armed_tick;
  update_next_due();
}

void EventScheduler::update_next_due() {
  next_due_ = heap_.empty() ? kNever : heap_.front().when;
  if (tick_period_ > 0) {
    next_due_ = std::min(next_due_, static_cast<BoardTime>(ticks_ + 1) * tick_period_);
  }
}

void EventScheduler::arm_tick(std::uint64_t tick) { armed_tick_ = std::max(tick, ticks_ + 1); }

// Passes the ticks that come before `next_event`, or without one the ticks due by
// `until`, stopping at the armed tick to call back. Returns whether any passed.
bool EventScheduler::pass_ticks(const HeapEntry* next_event, BoardTime until) {
  if (tick_period_ == 0) {
    return false;
  }
  const std::uint64_t next = ticks_ + 1;
  const BoardTime next_time = static_cast<BoardTime>(next) * tick_period_;
  std::uint64_t last = 0;
  if (next_event != nullptr) {
    if (next_time > next_event->when ||
        (next_time == next_event->when && tick_order_ > next_event->order)) {
      return false;
    }
    // The ticks after the next one pass with the present order, which is later
    // than that of every pending event: they come first only at earlier times.
    last = std::max(next, static_cast<std::uint64_t>((next_event->when - 1) / tick_period_));
  } else {
    if (next_time > until) {
      return false;
    }
    last = static_cast<std::uint64_t>(until / tick_period_);
  }
  if (armed_tick_ != 0) {
    last = std::min(last, armed_tick_);
  }
  ticks_ = last;
  tick_order_ = next_order_;
  event_time_ = static_cast<BoardTime>(last) * tick_period_;
  if (last == armed_tick_) {
    armed_tick_ = 0;
    on_armed_tick_();
  }
  return true;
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
