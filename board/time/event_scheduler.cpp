// Event scheduler (see event_scheduler.h).
#include "time/event_scheduler.h"

#include <utility>

namespace board {

EventScheduler::EventId EventScheduler::schedule_at(BoardTime when, Callback callback) {
  const EventId id = next_id_++;
  queue_.push(Entry{when, id});
  callbacks_.emplace(id, std::move(callback));
  return id;
}

bool EventScheduler::cancel(EventId id) { return callbacks_.erase(id) != 0; }

void EventScheduler::drop_cancelled() {
  while (!queue_.empty() && callbacks_.find(queue_.top().id) == callbacks_.end()) {
    queue_.pop();
  }
}

std::optional<BoardTime> EventScheduler::next_time() {
  drop_cancelled();
  if (queue_.empty()) {
    return std::nullopt;
  }
  return queue_.top().when;
}

bool EventScheduler::run_due(BoardTime until) {
  bool ran = false;
  for (;;) {
    drop_cancelled();
    if (queue_.empty() || queue_.top().when > until) {
      return ran;
    }
    const Entry entry = queue_.top();
    queue_.pop();
    auto found = callbacks_.find(entry.id);
    Callback callback = std::move(found->second);
    callbacks_.erase(found);
    event_time_ = entry.when;
    callback();
    ran = true;
  }
}

}  // namespace board
