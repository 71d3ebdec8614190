// Board time: nanoseconds since the board was reset.
#pragma once

#include <cstdint>

namespace board {

using BoardTime = std::int64_t;

inline constexpr BoardTime kNanosecond = 1;
inline constexpr BoardTime kMicrosecond = 1000 * kNanosecond;
inline constexpr BoardTime kMillisecond = 1000 * kMicrosecond;
inline constexpr BoardTime kSecond = 1000 * kMillisecond;

}  // namespace board
