// Fatal errors: the assertion handler, rtems_fatal and the board support
// package's fatal-error extension, which halts the board.
#include <rtems.h>
#include <rtems/config.h>

#include <cstdio>
#include <string>

#include "board.h"
#include "host/exit_status.h"

using board::Board;

extern "C" {

void __assert_func(const char* file, int line, const char* function, const char* expression) {
  char report[512];
  std::snprintf(report, sizeof report, "assertion \"%s\" failed: file \"%s\", line %d%s%s\n",
                expression, file, line, function != nullptr ? ", function: " : "",
                function != nullptr ? function : "");
  Board& board = Board::current();
  board.kernel_message(report);
  board.fatal(RTEMS_FATAL_SOURCE_ASSERT, 0);
}

void rtems_fatal(rtems_fatal_source source, rtems_fatal_code code) {
  Board::current().fatal(source, code);
}

// The assertion handler has already said what failed; any other source gets one line.
void bsp_fatal_extension(rtems_fatal_source source, int always_set_to_false,
                         rtems_fatal_code code) {
  (void)always_set_to_false;
  Board& board = Board::current();
  if (source != RTEMS_FATAL_SOURCE_ASSERT) {
    board.kernel_message("fatal error: source " + std::to_string(source) + ", code " +
                         std::to_string(code) + "\n");
  }
  board.halt(board::kExitFatal);
}

}  // extern "C"
