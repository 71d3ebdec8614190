// The board's one event scheduler: the console and the link models hook their
// timed work into it. Events run in board-time order and, at equal times, in the
// order they were scheduled, so a run is deterministic.
//
// Each event lives in a slot of a slab that is reused once the event has run or
// been cancelled; a binary heap of (time, order) entries, each knowing its slot,
// orders them, and each slot knows its place in the heap, so that a cancellation
// takes the event out at once. An event's identifier carries its slot and that
// slot's generation, which changes whenever the slot is given back: the identifier
// of an event that has run or been cancelled no longer matches, and cancelling
// with it leaves the slot's new occupant alone. Once the slab and the heap have
// grown to the most events ever pending together, scheduling allocates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "time/board_time.h"
#include "time/event_callback.h"

namespace board {

class EventScheduler final {
 public:
  using Callback = EventCallback;
  // Never 0, so that 0 can stand for "no event".
  using EventId = std::uint64_t;

  EventId schedule_at(BoardTime when, Callback callback);
  // Returns false when the event has already run or was cancelled.
  bool cancel(EventId id);

  std::optional<BoardTime> next_time() const;

  // Runs every event due at or before `until`, including events that those
  // callbacks schedule within that span. Returns whether any ran.
  bool run_due(BoardTime until);

  // The time of the event whose callback is running, else of the last one that ran:
  // the hardware's own time, which models take their next steps from.
  BoardTime event_time() const { return event_time_; }

 private:
  struct Slot {
    std::uint32_t generation = 1;
    std::uint32_t heap_index = 0;  // while its event is pending
    Callback callback;
  };
  struct HeapEntry {
    BoardTime when;
    std::uint64_t order;  // scheduling order, among events at one time
    std::uint32_t slot;
    bool before(const HeapEntry& other) const {
      return when != other.when ? when < other.when : order < other.order;
    }
  };

  void place(std::uint32_t index, const HeapEntry& entry);
  void sift_up(std::uint32_t index, HeapEntry entry);
  void sift_down(std::uint32_t index, HeapEntry entry);
  void remove_from_heap(std::uint32_t index);
  void release(std::uint32_t slot);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::vector<HeapEntry> heap_;
  std::uint64_t next_order_ = 0;
  BoardTime event_time_ = 0;
};

}  // namespace board
