// The host's monotonic clock and the host's sleeps, behind which the board clock
// keeps real time: the only part of the board that asks the host for the time or
// puts it to sleep. Every sleep ends early when a signal arrives, so that the
// board can act on what the signal asked for.
#pragma once

#include <cstdint>

namespace board {

// The host's monotonic clock, in nanoseconds.
std::int64_t host_monotonic_ns();

// Sleeps until the host's monotonic clock reads `deadline_ns`. Returns false when a
// signal ended the sleep before then.
bool host_sleep_until(std::int64_t deadline_ns);

// Blocks until a signal arrives whose handler returns; costs nothing meanwhile.
void host_wait_for_signal();

}  // namespace board
