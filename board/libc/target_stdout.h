// The target C library's standard output stream: line-buffered, shared by every
// task, each call's text kept in call order. A full line, or a full buffer, goes
// out through descriptor 1.
#pragma once

#include <string>
#include <string_view>

namespace board {

class TargetStdout final {
 public:
  // Appends `text`, sending every completed line out.
  void put(std::string_view text);
  // What is buffered and not yet sent (a line without its end).
  std::string take_pending();

 private:
  static constexpr std::size_t kBufferSize = 1024;
  // Sends the first `count` bytes of the buffer out through descriptor 1.
  void send_front(std::size_t count);

  std::string buffer_;
};

}  // namespace board
