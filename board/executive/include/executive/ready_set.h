// The executive's ready tasks: one first-in first-out queue per priority, linked
// through the tasks themselves, and a bitmap of the priorities whose queue is not
// empty, as real-time executives keep their ready set. Finding the most urgent
// ready task takes two bit scans whatever its priority; adding a task, and taking
// one out from anywhere in its queue, take a few pointer updates. All three are
// defined here, inline: every kernel entry and every switch uses them, and a call
// into another file would cost more than they do.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "executive/task.h"

namespace board {

class ReadySet final {
 public:
  // Priorities 0 (most urgent) to 255, the platform's range.
  static constexpr std::uint32_t kPriorities = 256;

  // The head of the most urgent non-empty queue; nullptr when no task is ready.
  Task* first() const {
    if (summary_ == 0) {
      return nullptr;
    }
    const auto word = static_cast<std::uint32_t>(std::countr_zero(summary_));
    const auto bit = static_cast<std::uint32_t>(std::countr_zero(words_[word]));
    return queues_[word * kWordBits + bit].head;
  }

  // Appends `task` to the queue of its priority. It must not be in the set.
  void push_back(Task& task) {
    Queue& queue = queues_[task.priority];
    task.ready_next = nullptr;
    task.ready_previous = queue.tail;
    if (queue.tail != nullptr) {
      queue.tail->ready_next = &task;
    } else {
      queue.head = &task;
      words_[task.priority / kWordBits] |= std::uint64_t{1} << (task.priority % kWordBits);
      summary_ |= std::uint64_t{1} << (task.priority / kWordBits);
    }
    queue.tail = &task;
  }

  // Takes `task` out of the queue of its priority. It must be in the set.
  void remove(Task& task) {
    Queue& queue = queues_[task.priority];
    (task.ready_previous != nullptr ? task.ready_previous->ready_next : queue.head) =
        task.ready_next;
    (task.ready_next != nullptr ? task.ready_next->ready_previous : queue.tail) =
        task.ready_previous;
    task.ready_next = task.ready_previous = nullptr;
    if (queue.head == nullptr) {
      std::uint64_t& word = words_[task.priority / kWordBits];
      word &= ~(std::uint64_t{1} << (task.priority % kWordBits));
      if (word == 0) {
        summary_ &= ~(std::uint64_t{1} << (task.priority / kWordBits));
      }
    }
  }

 private:
  static constexpr std::uint32_t kWordBits = 64;

  struct Queue {
    Task* head = nullptr;
    Task* tail = nullptr;
  };

  std::array<Queue, kPriorities> queues_{};
  // Bit p % 64 of words_[p / 64]: priority p has a ready task. Bit w of
  // summary_: words_[w] is not 0.
  std::array<std::uint64_t, kPriorities / kWordBits> words_{};
  std::uint64_t summary_ = 0;
};

}  // namespace board
