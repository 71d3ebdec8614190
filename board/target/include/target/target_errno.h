// The target C library's error numbers, for the host board's code, which sees the
// host's own <cerrno> and so cannot use the target's macros. A test holds these
// equal to the target header's values.
#pragma once

namespace board::target_errno {

inline constexpr int eperm = 1;
inline constexpr int enoent = 2;
inline constexpr int eio = 5;
inline constexpr int ebadf = 9;
inline constexpr int enomem = 12;
inline constexpr int efault = 14;
inline constexpr int ebusy = 16;
inline constexpr int eexist = 17;
inline constexpr int enodev = 19;
inline constexpr int einval = 22;
inline constexpr int emfile = 24;
inline constexpr int enotty = 25;
inline constexpr int enospc = 28;
inline constexpr int enosys = 88;
inline constexpr int etimedout = 116;

}  // namespace board::target_errno
