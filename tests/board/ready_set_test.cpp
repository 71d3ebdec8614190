// The ready set on its own: the most urgent task is found at every priority,
// across the bitmap's word boundaries, tasks of one priority come out in the order
// they went in, and a task taken out from anywhere leaves the others in order.
#include "executive/ready_set.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using board::ReadySet;
using board::Task;

// Tasks named by their index, so that an order reads as a list of indices.
class ReadySetTest : public ::testing::Test {
 protected:
  Task& task(std::size_t index, rtems_task_priority priority) {
    while (tasks_.size() <= index) {
      tasks_.emplace_back();
    }
    tasks_[index].id = static_cast<rtems_id>(index);
    tasks_[index].priority = priority;
    return tasks_[index];
  }
  // Takes the most urgent task out until none is left; their indices in that order.
  // A set that never empties gives one task more than there are, not a hang.
  std::vector<rtems_id> drain() {
    std::vector<rtems_id> order;
    while (Task* first = ready_.first()) {
      order.push_back(first->id);
      if (order.size() > tasks_.size()) {
        break;
      }
      ready_.remove(*first);
    }
    return order;
  }

  ReadySet ready_;
  std::deque<Task> tasks_;
};

TEST_F(ReadySetTest, AnEmptySetHasNoFirstTask) { EXPECT_EQ(nullptr, ready_.first()); }

TEST_F(ReadySetTest, TheMostUrgentPriorityComesFirstWhateverItIs) {
  const struct {
    const char* what;
    std::vector<rtems_task_priority> pushed;  // task i has priority pushed[i]
    std::vector<rtems_id> order;
  } cases[] = {
      {"the ends of the range, least urgent first", {255, 254, 1, 0}, {3, 2, 1, 0}},
      {"the ends of the range, most urgent first", {0, 1, 254, 255}, {0, 1, 2, 3}},
      {"each side of every word boundary",
       {128, 191, 63, 255, 64, 192, 127, 0},
       {7, 2, 4, 6, 0, 1, 5, 3}},
      {"one task alone at the least urgent priority", {255}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < c.pushed.size(); ++i) {
      ready_.push_back(task(i, c.pushed[i]));
    }
    EXPECT_EQ(c.order, drain());
    EXPECT_EQ(nullptr, ready_.first());
  }
}

TEST_F(ReadySetTest, TasksOfOnePriorityComeOutInTheOrderTheyWentIn) {
  std::vector<rtems_id> expected;
  for (std::size_t i = 0; i < 200; ++i) {
    ready_.push_back(task(i, 200));
    expected.push_back(static_cast<rtems_id>(i));
  }
  // A more urgent task in between is served first, the queue of 200 after it.
  ready_.push_back(task(200, 199));
  expected.insert(expected.begin(), 200);
  EXPECT_EQ(expected, drain());
}

TEST_F(ReadySetTest, ATaskTakenOutFromAnywhereLeavesTheOthersInOrder) {
  const struct {
    const char* what;
    std::vector<std::size_t> removed;  // from tasks 0 to 4 of priority 5, then task 5 of 6
    std::vector<rtems_id> order;
  } cases[] = {
      {"the middle", {2}, {0, 1, 3, 4, 5}},
      {"the head", {0}, {1, 2, 3, 4, 5}},
      {"the tail", {4}, {0, 1, 2, 3, 5}},
      {"two neighbours", {1, 2}, {0, 3, 4, 5}},
      {"the whole queue out of order: the next priority comes first", {3, 0, 4, 2, 1}, {5}},
      {"the only task of the less urgent priority", {5}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < 5; ++i) {
      ready_.push_back(task(i, 5));
    }
    ready_.push_back(task(5, 6));
    for (const std::size_t index : c.removed) {
      ready_.remove(tasks_[index]);
    }
    EXPECT_EQ(c.order, drain());
  }
}

TEST_F(ReadySetTest, ATaskPutBackGoesBehindTheOthersOfItsPriority) {
  for (std::size_t i = 0; i < 3; ++i) {
    ready_.push_back(task(i, 9));
  }
  ready_.remove(tasks_[0]);
  ready_.push_back(tasks_[0]);  // as a yield does
  ready_.remove(tasks_[1]);
  ready_.push_back(tasks_[1]);
  EXPECT_EQ((std::vector<rtems_id>{2, 0, 1}), drain());
}

}  // namespace
