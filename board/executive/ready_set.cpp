// The executive's ready set (see ready_set.h).
#include "executive/ready_set.h"

#include <bit>

namespace board {

Task* ReadySet::first() const {
  // countr_zero(0) is 64, which would index past the end of words_.
  if (summary_ == 0) {
    return nullptr;
  }
  // The lowest set bit is the most urgent priority: with 70 and 130 ready, summary_ is 0b110, so
  // word is 1, bit is 6 and queue 70 is chosen.
  const auto word = static_cast<std::uint32_t>(std::countr_zero(summary_));
  const auto bit = static_cast<std::uint32_t>(std::countr_zero(words_[word]));
  return queues_[word * kWordBits + bit].head;
}

void ReadySet::push_back(Task& task) {
  Queue& queue = queues_[task.priority];
  task.ready_next = nullptr;
  task.ready_previous = queue.tail;
  if (queue.tail != nullptr) {
    queue.tail->ready_next = &task;
  } else {
    // A queue that already had a tail has its bits set.
    queue.head = &task;
    words_[task.priority / kWordBits] |= std::uint64_t{1} << (task.priority % kWordBits);
    summary_ |= std::uint64_t{1} << (task.priority / kWordBits);
  }
  queue.tail = &task;
}

// The priority must be the one the task was queued under, or another queue's ends and bits change.
void ReadySet::remove(Task& task) {
  Queue& queue = queues_[task.priority];
  (task.ready_previous != nullptr ? task.ready_previous->ready_next : queue.head) = task.ready_next;
  (task.ready_next != nullptr ? task.ready_next->ready_previous : queue.tail) = task.ready_previous;
  task.ready_next = task.ready_previous = nullptr;
  if (queue.head == nullptr) {
    std::uint64_t& word = words_[task.priority / kWordBits];
    word &= ~(std::uint64_t{1} << (task.priority % kWordBits));
    // Another priority in this word may still have ready tasks.
    if (word == 0) {
      summary_ &= ~(std::uint64_t{1} << (task.priority / kWordBits));
    }
  }
}

}  // namespace board
