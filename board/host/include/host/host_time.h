// The host's monotonic clock and the host's waits, behind which the board clock
// keeps real time and the board hears from its sockets: the only part of the
// board that asks the host for the time or puts it to sleep. Every wait ends
// early when a signal arrives, so that the board can act on what the signal
// asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace board {

// The host's monotonic clock, in nanoseconds.
std::int64_t host_monotonic_ns();

// One descriptor that host_wait watches, and what it found.
struct HostWaitItem {
  int handle = -1;  // HostSocket::handle()
  bool want_read = false;
  bool want_write = false;
  bool readable = false;  // set by host_wait: readable, hung up or failed (a read will tell)
  bool writable = false;  // set by host_wait: writable, or failed (a write will tell)
};

enum class HostWaitResult { ready, deadline, signal };

// Sends out what the console holds, then waits until an item is ready, the host's
// monotonic clock reads `deadline_ns` (nullopt: no deadline), or a stop signal or
// any other handled signal arrives (signal). An item that wants neither reading
// nor writing is not watched. With no items and no deadline it waits for a signal
// alone, costing nothing meanwhile.
HostWaitResult host_wait(std::span<HostWaitItem> items, std::optional<std::int64_t> deadline_ns);

// Looks at the items without waiting and without flushing the console; returns how
// many are ready.
std::size_t host_poll(std::span<HostWaitItem> items);

// Sleeps until the host's monotonic clock reads `deadline_ns`. Returns false when a
// signal ended the sleep before then.
bool host_sleep_until(std::int64_t deadline_ns);

// Blocks until a signal arrives whose handler returns; costs nothing meanwhile.
void host_wait_for_signal();

}  // namespace board
