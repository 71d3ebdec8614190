// The target C library's standard output stream: line-buffered, shared by every
// task, each call's text kept in call order. A full line, or a full buffer, goes
// out through descriptor 1.
//
// The text lives in the stream's own buffer from the moment a call gives it: the
// caller's frame holds no copy, so a task that is suspended or abandoned in the
// kernel entry of a line's flush (the board halts there) leaves nothing behind.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace board {

class TargetStdout final {
 public:
  // Appends `text`, sending every completed line out.
  void put(std::string_view text);
  // Appends the text that vprintf would print for `format` and `arguments`, then
  // sends every completed line out. Returns the text's length, or a negative value
  // when the format cannot be printed (nothing is appended then).
  int put_formatted(const char* format, va_list arguments);
  // What is buffered and not yet sent (a line without its end).
  std::string take_pending();

 private:
  static constexpr std::size_t kBufferSize = 1024;
  // The length of the front that is ready to go out: up to and including the
  // first line end, or a full buffer's worth; 0 when there is none.
  std::size_t ready_front() const;
  // Sends out every ready front, one kernel entry each.
  void send_ready();

  std::string buffer_;
};

}  // namespace board
