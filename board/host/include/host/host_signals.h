// The host signals that end the board. SIGINT and SIGTERM ask it to stop: their
// handler only notes the signal, the board notices it at its next kernel entry or
// idle step (a host sleep ends early for it) and halts as at --stop-at, the
// console flushed, and the process then ends by that same signal, so that the
// shell sees it (status 130 or 143). SIGPIPE keeps its default action: a board
// whose console reader has gone away ends by it, as nothing more can be shown.
#pragma once

namespace board {

// Installs the handling above; called once by the host process before it boots.
void install_stop_signals();
// The stop signal that has come, or 0.
int stop_signal();
// Ends the process by `signal`, its default action restored.
[[noreturn]] void end_by_signal(int signal);

}  // namespace board
