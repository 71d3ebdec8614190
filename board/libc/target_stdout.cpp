// Standard output stream of the target C library (see target_stdout.h).
#include "libc/target_stdout.h"

#include "board.h"
#include "io/file_layer.h"

namespace board {

void TargetStdout::put(std::string_view text) {
  // The whole text joins the buffer first, so that a board stopping while its lines
  // go out still sends every byte the call was given.
  buffer_.append(text);
  for (;;) {
    std::size_t end = buffer_.find('\n');
    if (end == std::string::npos) {
      if (buffer_.size() < kBufferSize) {
        return;
      }
      end = kBufferSize - 1;
    }
    send_front(end + 1);
  }
}

void TargetStdout::send_front(std::size_t count) {
  Board& board = Board::current();
  // The kernel entry comes first: should the board stop there, the bytes are still
  // in the buffer and the halt sends them out with whatever else is pending.
  board.kernel_entry();
  const std::string line = buffer_.substr(0, count);
  buffer_.erase(0, count);
  std::string_view bytes = line;
  while (!bytes.empty()) {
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
