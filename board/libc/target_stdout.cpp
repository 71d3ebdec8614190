// Standard output stream of the target C library (see target_stdout.h).
#include "libc/target_stdout.h"

#include <cstdio>

#include "board.h"
#include "io/file_layer.h"

namespace board {

void TargetStdout::put(std::string_view text) {
  // The whole text joins the buffer first, so that a board stopping while its lines
  // go out still sends every byte the call was given.
  buffer_.append(text);
  send_ready();
}

int TargetStdout::put_formatted(const char* format, va_list arguments) {
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    return length;
  }
  // Formatted in place, behind what the buffer holds; vsnprintf writes a closing
  // zero byte, which the resize afterwards drops.
  const std::size_t start = buffer_.size();
  buffer_.resize(start + static_cast<std::size_t>(length) + 1);
  std::vsnprintf(buffer_.data() + start, static_cast<std::size_t>(length) + 1, format, arguments);
  buffer_.resize(start + static_cast<std::size_t>(length));
  send_ready();
  return length;
}

std::size_t TargetStdout::ready_front() const {
  const std::size_t end = buffer_.find('\n');
  if (end != std::string::npos) {
    return end + 1;
  }
  return buffer_.size() >= kBufferSize ? kBufferSize : 0;
}

void TargetStdout::send_ready() {
  Board& board = Board::current();
  while (ready_front() != 0) {
    // The kernel entry comes first: should the board stop there, the bytes are still
    // in the buffer and the halt sends them out with whatever else is pending. A more
    // urgent task may also run there and send out the front itself, so the front is
    // measured again afterwards.
    board.kernel_entry();
    std::size_t count = ready_front();
    while (count > 0) {
      const int written = board.files().write(1, buffer_.data(), count);
      if (written <= 0) {
        // The stream drops what its descriptor refuses, as the C library does.
        buffer_.erase(0, count);
        break;
      }
      buffer_.erase(0, static_cast<std::size_t>(written));
      count -= static_cast<std::size_t>(written);
    }
  }
}

std::string TargetStdout::take_pending() {
  std::string pending;
  pending.swap(buffer_);
  return pending;
}

}  // namespace board
