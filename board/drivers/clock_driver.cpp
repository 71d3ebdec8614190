// The clock driver in slot 1 of the driver table: a tick every configured number
// of microseconds, from the board's event scheduler.
#include <rtems/config.h>
#include <rtems/io.h>

#include "board.h"

using board::Board;

extern "C" {

// The clock driver: a tick every configured number of microseconds.
rtems_device_driver Clock_initialize(rtems_device_major_number, rtems_device_minor_number, void*) {
  Board& board = Board::current();
  board.start_clock_tick(board.config().configuration->microseconds_per_tick * board::kMicrosecond);
  return RTEMS_SUCCESSFUL;
}

}  // extern "C"
