// The host process's exit statuses, documented in the README.
#pragma once

namespace board {

// The application's own status is passed through by exit(); 0 also ends a run that
// reached --stop-at.
inline constexpr int kExitUsage = 2;
// The board halted on a fatal error (a failed assertion among them), or a host call
// that the board depends on failed.
inline constexpr int kExitFatal = 3;

}  // namespace board
