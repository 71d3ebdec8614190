// Helpers for the link driver's tests (see link_test_tasks.h).
#include "link_test_tasks.h"

#include <gtest/gtest.h>
#include <rtems.h>

#include <string>

#include "board.h"
#include "models/spacewire_bus.h"
#include "target/target_api.h"

namespace link_test {

// The link driver creates two wait semaphores per controller at start-up, so the limit is exact: 2
// controllers give 4, with none left for a test that wants its own.
board::testing::TestBoardOptions board_with_link_driver(unsigned controllers) {
  board::testing::TestBoardOptions options;
  options.board.spw_controllers = controllers;
  options.board.cable = board::CableMode::loop;
  options.maximum_semaphores = 2 * controllers;
  options.driver_list = board::testing::kDriversWithLink;
  return options;
}

int open_link(unsigned controller, int flags) {
  const std::string path = "/dev/vlink" + std::to_string(controller);
  return target_open(path.c_str(), flags);
}

int control(int fd, unsigned long request, std::uintptr_t value) {
  return target_ioctl(fd, request, reinterpret_cast<void*>(value));
}

int control(int fd, unsigned long request, void* pointer) {
  return target_ioctl(fd, request, pointer);
}

int error_number() { return *target_errno_location(); }

spw_config configuration(int fd) {
  spw_config config{};
  EXPECT_EQ(0, control(fd, SPACEWIRE_IOCTRL_GET_CONFIG, static_cast<void*>(&config)));
  return config;
}

std::uint32_t link_status(int fd) {
  // 99 is no link state, so a request that fails without writing cannot pass for Run (5).
  std::uint32_t status = 99;
  EXPECT_EQ(0, control(fd, SPACEWIRE_IOCTRL_GET_LINK_STATUS, static_cast<void*>(&status)));
  return status;
}

// A time-out of 0 makes each START return at once instead of waiting in the driver. On a device
// already started START is refused, so a second call uses up its attempts and returns false.
bool bring_up(int fd, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (control(fd, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}) == 0) {
      return true;
    }
    target_sched_yield();
  }
  return false;
}

void sleep_ms(long milliseconds) {
  // Split to keep the nanoseconds below one second: 1500 ms becomes 1 s and 500000000 ns.
  const target_timespec request{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  target_nanosleep(&request, nullptr);
}

// Read from the controller model, so no descriptor is needed. Reopening the device zeroes these
// counters; copy them to compare across it.
const spw_stats& statistics(unsigned index) {
  return board::Board::current().spacewire().controller(index).stats();
}

namespace {

// Points at the parameter of run_tasks, so it is valid only during that call, and calls must not
// overlap.
std::vector<std::function<void()>>* task_bodies = nullptr;
unsigned tasks_running = 0;

rtems_task task_entry(rtems_task_argument index) {
  (*task_bodies)[index]();
  // Must precede the delete, which does not return. A failed ASSERT leaves only the body, so the
  // task is still counted down.
  --tasks_running;
  rtems_task_delete(RTEMS_SELF);
}

}  // namespace

void run_tasks(std::vector<std::function<void()>> bodies, std::vector<std::uint32_t> priorities) {
  // Missing priorities become 1: {5} for three bodies gives 5, 1, 1.
  priorities.resize(bodies.size(), 1);
  task_bodies = &bodies;
  // Set before the first start, since a started task may finish before the loop does.
  tasks_running = static_cast<unsigned>(bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    rtems_id id = 0;
    ASSERT_EQ(
        RTEMS_SUCCESSFUL,
        rtems_task_create(rtems_build_name('T', 'S', 'K', static_cast<char>('A' + i)),
                          priorities[i], 8192, RTEMS_DEFAULT_MODES, RTEMS_DEFAULT_ATTRIBUTES, &id));
    ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_task_start(id, task_entry, i));
  }
  // Sleeping rather than spinning lets less urgent tasks run too.
  while (tasks_running > 0) {
    sleep_ms(10);
  }
  task_bodies = nullptr;
}

}  // namespace link_test
