// The target C library's calls that target code makes: formatted and plain
// output on the shared standard output stream, the program heap, exit and the
// per-task errno.
#include <cstdarg>

#include "board.h"
#include "executive/executive.h"
#include "libc/target_heap.h"
#include "libc/target_stdout.h"
#include "target/target_api.h"

using board::Board;

extern "C" {

int target_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = Board::current().target_stdout().put_formatted(format, arguments);
  va_end(arguments);
  return length;
}

int target_puts(const char* text) {
  board::TargetStdout& out = Board::current().target_stdout();
  out.put(text);
  out.put("\n");
  return 0;
}

int target_putchar(int c) {
  const char character = static_cast<char>(c);
  Board::current().target_stdout().put(std::string_view(&character, 1));
  return static_cast<unsigned char>(character);
}

void* target_malloc(std::size_t size) { return Board::current().heap().allocate(size); }

void target_free(void* block) { Board::current().heap().free(block); }

void target_exit(int status) { Board::current().halt(status); }

int* target_errno_location() { return Board::current().executive().errno_location(); }

}  // extern "C"
