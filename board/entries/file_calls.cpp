// The POSIX file calls of target code: each is a kernel entry, may be made to fail
// by --fail, and then goes to the file layer.
#include <cstdarg>
#include <string>

#include "board.h"
#include "executive/executive.h"
#include "io/file_layer.h"
#include "target/target_api.h"
#include "target/target_errno.h"

namespace {

using board::Board;

// --fail=POINT@N: the call fails with EIO as a failing device would.
bool injected_failure(Board& board, const std::string& point) {
  if (!board.faults().fires(point)) {
    return false;
  }
  *board.executive().errno_location() = board::target_errno::eio;
  return true;
}

}  // namespace

extern "C" {

int target_open(const char* path, int flags, ...) {
  Board& board = Board::current();
  board.kernel_entry();
  if (injected_failure(board, "open")) {
    return -1;
  }
  return board.files().open(path, flags);
}

int target_close(int fd) {
  Board& board = Board::current();
  board.kernel_entry();
  return board.files().close(fd);
}

int target_read(int fd, void* buffer, std::size_t count) {
  Board& board = Board::current();
  board.kernel_entry();
  if (injected_failure(board, "read")) {
    return -1;
  }
  return board.files().read(fd, buffer, count);
}

int target_write(int fd, const void* buffer, std::size_t count) {
  Board& board = Board::current();
  board.kernel_entry();
  if (injected_failure(board, "write")) {
    return -1;
  }
  return board.files().write(fd, buffer, count);
}

int target_ioctl(int fd, unsigned long command, ...) {
  // The argument is a pointer for the reading requests and, by the platform's
  // convention, an integer passed in place of the pointer for the setting requests;
  // it is taken as a pointer-wide value either way and the driver reads the integer
  // from its low 32 bits.
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  Board& board = Board::current();
  board.kernel_entry();
  if (injected_failure(board, "ioctl:" + std::to_string(command))) {
    return -1;
  }
  return board.files().ioctl(fd, command, argument);
}

rtems_status_code rtems_io_register_driver(rtems_device_major_number major,
                                           const rtems_driver_address_table* driver_table,
                                           rtems_device_major_number* registered_major) {
  return Board::current().files().register_driver(major, driver_table, registered_major);
}

rtems_status_code rtems_io_register_name(const char* device_name, rtems_device_major_number major,
                                         rtems_device_minor_number minor) {
  return Board::current().files().register_name(device_name, major, minor);
}

}  // extern "C"
