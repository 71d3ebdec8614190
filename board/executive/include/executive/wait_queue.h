// Tasks blocked on one object, woken in the order in which they began to wait.
#pragma once

#include <algorithm>
#include <deque>

#include "executive/task.h"

namespace board {

class WaitQueue final {
 public:
  bool empty() const { return tasks_.empty(); }
  void push(Task* task) { tasks_.push_back(task); }
  Task* pop() {
    Task* task = tasks_.front();
    tasks_.pop_front();
    return task;
  }
  void remove(Task* task) {
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
  }

 private:
  std::deque<Task*> tasks_;
};

}  // namespace board
