// The board's one event scheduler: the clock tick, the console and the link
// models hook their timed work into it. Events run in board-time order and, at
// equal times, in the order they were scheduled, so a run is deterministic.
//
// The clock tick is counted, not queued: tick k falls at k times the tick period,
// and the scheduler passes it in the very place among the events of that instant
// where an event scheduled as tick k - 1 passed would run, that is after the
// events scheduled before tick k - 1 passed and before those scheduled after it.
// Runs of ticks between events pass at once. Only the tick armed for the earliest
// watchdog calls back, and only it counts in next_time(), so an idle board waits
// for its next event or watchdog, not for every tick.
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
#include <limits>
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
  // Later than any board time.
  static constexpr BoardTime kNever = std::numeric_limits<BoardTime>::max();

  EventId schedule_at(BoardTime when, Callback callback);
  // An event from outside the board, such as a token off a cable between two
  // processes. At equal times it runs after every event of the board's own, whenever
  // those were scheduled, and after the outside events scheduled before it: so the
  // order does not depend on when the host happened to read it.
  EventId schedule_outside_at(BoardTime when, Callback callback);
  // Returns false when the event has already run or was cancelled.
  bool cancel(EventId id);

  // The time of the next event, or of the armed tick if that comes first.
  std::optional<BoardTime> next_time() const;

  // Runs every event due at or before `until`, including events that those
  // callbacks schedule within that span, and passes the ticks due. Returns whether
  // any event ran or any tick passed. Every kernel entry asks, and most find
  // nothing due: that answer comes inline, from the earliest due time kept at hand.
  bool run_due(BoardTime until) { return until >= next_due_ && run_due_events(until); }

  // Starts the clock tick, one every `period` from board time 0 on. `on_armed_tick`
  // runs when the armed tick passes, in its place among the events.
  void start_tick(BoardTime period, Callback on_armed_tick);
  // The ticks passed since start-up.
  std::uint64_t ticks() const { return ticks_; }
  BoardTime tick_period() const { return tick_period_; }
  // Arms tick `tick` (or the next tick, if that one has passed) in place of any
  // tick armed before; disarm_tick leaves none armed. The armed tick disarms as it
  // passes, before it calls back.
  void arm_tick(std::uint64_t tick);
  void disarm_tick() { armed_tick_ = 0; }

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

  // Outside events order after every event of the board's own at their time.
  static constexpr std::uint64_t kOutsideOrder = std::uint64_t{1} << 63;

  EventId schedule(BoardTime when, std::uint64_t order, Callback callback);
  bool run_due_events(BoardTime until);
  void update_next_due();
  void place(std::uint32_t index, const HeapEntry& entry);
  void sift_up(std::uint32_t index, HeapEntry entry);
  void sift_down(std::uint32_t index, HeapEntry entry);
  void remove_from_heap(std::uint32_t index);
  void release(std::uint32_t slot);
  bool pass_ticks(const HeapEntry* next_event, BoardTime until);

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_slots_;
  std::vector<HeapEntry> heap_;
  std::uint64_t next_order_ = 0;
  std::uint64_t next_outside_order_ = kOutsideOrder;
  BoardTime event_time_ = 0;

  BoardTime tick_period_ = 0;  // 0: no tick
  std::uint64_t ticks_ = 0;
  // The scheduling order as the last tick passed: the next tick comes after the
  // events of its instant scheduled before then, and before the others.
  std::uint64_t tick_order_ = 0;
  std::uint64_t armed_tick_ = 0;  // 0: none
  Callback on_armed_tick_;

  // Never later than the earliest time at which an event or a tick is due (the
  // first pending event's, the next tick's): before it, run_due has nothing to do.
  // Scheduling and starting the tick bring it forward; running and cancelling
  // events set it anew.
  BoardTime next_due_ = kNever;
};

}  // namespace board
