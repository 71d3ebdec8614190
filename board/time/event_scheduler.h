// The board's one event scheduler: the clock tick, the console and the link
// models hook their timed work into it. Events run in board-time order and, at
// equal times, in the order they were scheduled, so a run is deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "time/board_time.h"

namespace board {

class EventScheduler final {
 public:
  using Callback = std::function<void()>;
  using EventId = std::uint64_t;

  EventId schedule_at(BoardTime when, Callback callback);
  // Returns false when the event has already run or was cancelled.
  bool cancel(EventId id);

  std::optional<BoardTime> next_time();

  // Runs every event due at or before `until`, including events that those
  // callbacks schedule within that span. Returns whether any ran.
  bool run_due(BoardTime until);

  // The time of the event whose callback is running, else of the last one that ran:
  // the hardware's own time, which models take their next steps from.
  BoardTime event_time() const { return event_time_; }

 private:
  struct Entry {
    BoardTime when;
    EventId id;
    bool operator>(const Entry& other) const {
      return when != other.when ? when > other.when : id > other.id;
    }
  };
  void drop_cancelled();

  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
  std::unordered_map<EventId, Callback> callbacks_;
  EventId next_id_ = 1;
  BoardTime event_time_ = 0;
};

}  // namespace board
