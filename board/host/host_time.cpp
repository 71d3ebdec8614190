// The host's monotonic clock and waits (see host_time.h).
#include "host/host_time.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <vector>

#include "host/host_check.h"
#include "host/host_output.h"
#include "host/host_signals.h"

namespace board {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Blocks the stop signals while it lives. A wait looks at the stop flag with them
// blocked and then waits with them unblocked in one step (ppoll), so
// that a signal that comes between the look and the wait ends the wait at once
// rather than being noticed only after it.
class StopSignalsBlocked final {
 public:
  StopSignalsBlocked() {
    sigset_t stop_signals;
    BOARD_HOST_CHECK(sigemptyset(&stop_signals) == 0 && sigaddset(&stop_signals, SIGINT) == 0 &&
                     sigaddset(&stop_signals, SIGTERM) == 0);
    BOARD_HOST_CHECK(sigprocmask(SIG_BLOCK, &stop_signals, &previous_) == 0);
  }
  ~StopSignalsBlocked() { BOARD_HOST_CHECK(sigprocmask(SIG_SETMASK, &previous_, nullptr) == 0); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  // The mask as it was, under which a wait lets the stop signals in.
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

}  // namespace

std::int64_t host_monotonic_ns() {
  timespec ts{};
  BOARD_HOST_CHECK(clock_gettime(CLOCK_MONOTONIC, &ts) == 0);
  return static_cast<std::int64_t>(ts.tv_sec) * kNanosecondsPerSecond + ts.tv_nsec;
}

HostWaitResult host_wait(std::span<HostWaitItem> items, std::optional<std::int64_t> deadline_ns) {
  // What the console holds back goes out before the host waits. A stop signal
  // that comes while that write waits for a slow reader is seen just below.
  HostOutput::the().flush_console();
  std::vector<pollfd> watched(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    HostWaitItem& item = items[i];
    item.readable = false;
    item.writable = false;
    // poll passes over a negative descriptor. One that asks for nothing would
    // still report a hang-up or an error, and end every wait at once.
    const bool watch = item.want_read || item.want_write;
    watched[i].fd = watch ? item.handle : -1;
    watched[i].events =
        static_cast<short>((item.want_read ? POLLIN : 0) | (item.want_write ? POLLOUT : 0));
  }
  const StopSignalsBlocked blocked;
  for (;;) {
    if (stop_signal() != 0) {
      return HostWaitResult::signal;
    }
    timespec timeout{};
    if (deadline_ns) {
      const std::int64_t left = *deadline_ns - host_monotonic_ns();
      if (left <= 0) {
        return HostWaitResult::deadline;
      }
      timeout = {static_cast<time_t>(left / kNanosecondsPerSecond),
                 static_cast<long>(left % kNanosecondsPerSecond)};
    }
    const int ready = ppoll(watched.data(), watched.size(), deadline_ns ? &timeout : nullptr,
                            &blocked.previous());
    if (ready < 0) {
      BOARD_HOST_CHECK(errno == EINTR);
      return HostWaitResult::signal;  // a handler ran: the board looks at what it asked for
    }
    if (ready == 0) {
      continue;  // the timeout ran out: the clock above says whether the deadline has come
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      const short found = watched[i].revents;
      BOARD_HOST_CHECK((found & POLLNVAL) == 0);  // a handle that is not open
      // As select does, a hung-up or failed socket counts as ready for both:
      // the read or write that follows says what happened.
      const bool failed = (found & (POLLHUP | POLLERR)) != 0;
      items[i].readable = items[i].want_read && (failed || (found & POLLIN) != 0);
      items[i].writable = items[i].want_write && (failed || (found & POLLOUT) != 0);
    }
    return HostWaitResult::ready;
  }
}

std::size_t host_poll(std::span<HostWaitItem> items) {
  std::vector<pollfd> watched(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool watch = items[i].want_read || items[i].want_write;
    watched[i].fd = watch ? items[i].handle : -1;
    watched[i].events =
        static_cast<short>((items[i].want_read ? POLLIN : 0) | (items[i].want_write ? POLLOUT : 0));
  }
  int ready = 0;
  do {
    ready = poll(watched.data(), watched.size(), 0);
  } while (ready < 0 && errno == EINTR);
  BOARD_HOST_CHECK(ready >= 0);
  std::size_t count = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const short found = watched[i].revents;
    BOARD_HOST_CHECK((found & POLLNVAL) == 0);
    const bool failed = (found & (POLLHUP | POLLERR)) != 0;
    items[i].readable = items[i].want_read && (failed || (found & POLLIN) != 0);
    items[i].writable = items[i].want_write && (failed || (found & POLLOUT) != 0);
    count += items[i].readable || items[i].writable ? 1 : 0;
  }
  return count;
}

bool host_sleep_until(std::int64_t deadline_ns) {
  return host_wait({}, deadline_ns) == HostWaitResult::deadline;
}

void host_wait_for_signal() { host_wait({}, std::nullopt); }

}  // namespace board
