// The executive's ready tasks: one first-in first-out queue per priority, linked
// through the tasks themselves, and a bitmap of the priorities whose queue is not
// empty, as real-time executives keep their ready set. Finding the most urgent
// ready task takes two bit scans whatever its priority; adding a task, and taking
// one out from anywhere in its queue, take a few pointer updates.
#pragma once

#include <array>
#include <cstdint>

#include "executive/task.h"

namespace board {

class ReadySet final {
 public:
  // Priorities 0 (most urgent) to 255, the platform's range.
  static constexpr std::uint32_t kPriorities = 256;

  // The head of the most urgent non-empty queue; nullptr when no task is ready.
  Task* first() const;
  // Appends `task` to the queue of its priority. It must not be in the set.
  void push_back(Task& task);
  // Takes `task` out of the queue of its priority. It must be in the set.
  void remove(Task& task);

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
