// The host process's outputs (see host_output.h).
#include "host/host_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_check.h"

namespace board {

namespace {

// Waits until descriptor `fd` can take more: a non-blocking pipe or terminal whose
// reader is slower than the board.
void wait_until_writable(int fd) {
  pollfd entry{fd, POLLOUT, 0};
  for (;;) {
    const int ready = poll(&entry, 1, -1);
    if (ready > 0) {
      return;  // writable, or an error that the next write reports
    }
    BOARD_HOST_CHECK(ready < 0 && errno == EINTR);
  }
}

// A reader that has gone away ends the process by SIGPIPE in the write, which keeps
// its default action: nothing more could be shown.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_writable(fd);
    } else {
      BOARD_HOST_CHECK(written > 0);
    }
  }
}

}  // namespace

HostOutput& HostOutput::the() {
  static HostOutput output;
  return output;
}

void HostOutput::set_console_buffered(bool buffered) {
  flush_console();
  buffered_ = buffered;
}

void HostOutput::write_console(std::string_view bytes) {
  if (!buffered_) {
    write_all(STDOUT_FILENO, bytes);
    return;
  }
  if (bytes.size() > console_.size() - console_bytes_) {
    flush_console();
    if (bytes.size() >= console_.size()) {
      write_all(STDOUT_FILENO, bytes);
      return;
    }
  }
  bytes.copy(console_.data() + console_bytes_, bytes.size());
  console_bytes_ += bytes.size();
}

void HostOutput::write_kernel(std::string_view bytes) {
  flush_console();
  write_all(STDERR_FILENO, bytes);
}

void HostOutput::flush_console() {
  // Emptied first: should the write fail, the report of it must not try again.
  const std::size_t count = console_bytes_;
  console_bytes_ = 0;
  write_all(STDOUT_FILENO, std::string_view(console_.data(), count));
}

}  // namespace board
