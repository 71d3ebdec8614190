// The host process's two outputs: standard output, which carries the console, and
// standard error, the kernel message port. Every byte the board shows goes out
// here, whole and in order: a descriptor that is non-blocking and full is waited
// for rather than given up on, and a failed write stops the board loudly.
//
// In virtual time the console goes out in larger writes: it is gathered here and
// written when the buffer fills, before anything goes to standard error (so that
// the two streams keep their order where they meet, on a terminal), before the
// host sleeps, and when the board halts. Otherwise each piece goes out at once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace board {

class HostOutput final {
 public:
  // The process has one pair of outputs.
  static HostOutput& the();

  // Whether console output is gathered into larger writes (virtual time).
  void set_console_buffered(bool buffered);

  void write_console(std::string_view bytes);
  // Sends out what the console holds first.
  void write_kernel(std::string_view bytes);
  // Sends out what the console holds. Called at every halt and before any host sleep.
  void flush_console();

 private:
  static constexpr std::size_t kConsoleBufferBytes = 64 * 1024;

  std::array<char, kConsoleBufferBytes> console_;
  std::size_t console_bytes_ = 0;  // how much of console_ holds bytes
  bool buffered_ = false;
};

}  // namespace board
