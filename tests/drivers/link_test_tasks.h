// Helpers for tests that drive the link driver as the application does: the C
// calls on "/dev/vlinkN" from tasks of a test board that carries the driver.
#pragma once

#include <bsp/spacewire.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "test_board.h"

namespace link_test {

// A test board with the link driver on its bus.
board::testing::TestBoardOptions board_with_link_driver(unsigned controllers = 2);

int open_link(unsigned controller, int flags = 2 /* O_RDWR */);
// A control request with an integer in place of the pointer.
int control(int fd, unsigned long request, std::uintptr_t value);
int control(int fd, unsigned long request, void* pointer);
int error_number();
spw_config configuration(int fd);
std::uint32_t link_status(int fd);
// Repeats the start request, yielding between attempts, as the application does;
// false if the link is not up within `attempts`.
bool bring_up(int fd, int attempts = 1000);
void sleep_ms(long milliseconds);

// The running board's link controller `index`.
const spw_stats& statistics(unsigned index);

// Runs each body as a task of priority 1, or of the priority given for it
// (started in order, so at equal priorities the first runs first), and returns
// when all have returned. Called from the test board's initialisation task.
void run_tasks(std::vector<std::function<void()>> bodies,
               std::vector<std::uint32_t> priorities = {});

}  // namespace link_test
