// Standard output stream of the target C library (see target_stdout.h).
#include "libc/target_stdout.h"

#include "board.h"
#include "io/file_layer.h"

namespace board {

void TargetStdout::put(std::string_view text) {
  for (char c : text) {
    buffer_.push_back(c);
    if (c == '\n' || buffer_.size() == kBufferSize) {
      std::string line;
      line.swap(buffer_);
      send(line);
    }
  }
}

void TargetStdout::send(std::string_view bytes) {
  while (!bytes.empty()) {
    Board& board = Board::current();
    board.kernel_entry();
    const int written = board.files().write(1, bytes.data(), bytes.size());
    if (written <= 0) {
      return;  // the stream drops what its descriptor refuses, as the C library does
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string TargetStdout::take_pending() {
  std::string pending;
  pending.swap(buffer_);
  return pending;
}

}  // namespace board
