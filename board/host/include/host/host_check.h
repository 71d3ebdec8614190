// Stops the board loudly when a host call fails, naming the call: a host failure
// is never swallowed.
#pragma once

namespace board {

[[noreturn]] void host_check_failed(const char* expression, const char* file, int line);

}  // namespace board

#define BOARD_HOST_CHECK(expression) \
  ((expression) ? (void)0 : ::board::host_check_failed(#expression, __FILE__, __LINE__))
