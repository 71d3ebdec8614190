// The modelled link controller's clocks and the link's timing. The controller's
// link timers count a 50 MHz system clock; its transmitter divides a 100 MHz
// transmit clock by (divisor + 1), with the start-up divisor fixed so that a link
// starts at the standard 10 Mbit/s. Every link time of the model follows from
// these numbers.
#pragma once

#include <cstdint>

#include "time/board_time.h"

namespace board::link_timing {

inline constexpr BoardTime kSystemClockPeriod = 20 * kNanosecond;    // 50 MHz
inline constexpr BoardTime kTransmitClockPeriod = 10 * kNanosecond;  // 100 MHz

// The divisor that gives the start-up rate, 10 Mbit/s, and is also the run
// divisor after a reset.
inline constexpr std::uint32_t kStartupDivisor = 9;

// The timer register: system clock cycles in 6.4 us, the link's basic timer;
// the disconnect register: cycles before a silent line counts as a disconnect
// (840 ns, within the standard's 727 to 1000 ns).
inline constexpr std::uint32_t kTimerCycles = 320;
inline constexpr std::uint32_t kDisconnectCycles = 42;

inline constexpr BoardTime kResetTime = kTimerCycles * kSystemClockPeriod;  // 6.4 us
inline constexpr BoardTime kWaitTime = 2 * kResetTime;                      // 12.8 us
inline constexpr BoardTime kDisconnectTime = kDisconnectCycles * kSystemClockPeriod;

// Bits on the wire: a data character, an end-of-packet marker (EOP or EEP), a
// flow-control token and a NULL.
inline constexpr std::int64_t kDataCharacterBits = 10;
inline constexpr std::int64_t kEndMarkerBits = 4;
inline constexpr std::int64_t kFctBits = 4;
inline constexpr std::int64_t kNullBits = 8;

// The time of one bit at transmit clock divisor `divisor`.
constexpr BoardTime bit_time(std::uint32_t divisor) {
  return static_cast<BoardTime>(divisor + 1) * kTransmitClockPeriod;
}

// A receiver grants credit in flow-control tokens of 8 characters each, at most
// 7 of them outstanding, so that its buffer of 56 characters never overflows.
inline constexpr std::uint32_t kCharactersPerFct = 8;
inline constexpr std::uint32_t kMaximumCredit = 56;

// The receive DMA finishes writing a packet's last word and its descriptor this
// long after the packet's end marker came off the link.
inline constexpr BoardTime kReceiveWritebackTime = 400 * kNanosecond;

}  // namespace board::link_timing
