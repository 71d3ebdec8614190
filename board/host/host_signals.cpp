// The host signals that end the board (see host_signals.h).
#include "host/host_signals.h"

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "host/host_check.h"

namespace board {

namespace {

volatile std::sig_atomic_t received_stop_signal = 0;

extern "C" void note_stop_signal(int signal) { received_stop_signal = signal; }

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  BOARD_HOST_CHECK(sigemptyset(&action.sa_mask) == 0);
  BOARD_HOST_CHECK(sigaction(signal, &action, nullptr) == 0);
}

}  // namespace

void install_stop_signals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    // A signal that the parent ignores stays ignored, as a shell leaves SIGINT for a
    // job it runs in the background.
    struct sigaction current {};
    BOARD_HOST_CHECK(sigaction(signal, nullptr, &current) == 0);
    if (current.sa_handler != SIG_IGN) {
      set_action(signal, note_stop_signal);
    }
  }
  // The default action even where the parent ignored it.
  set_action(SIGPIPE, SIG_DFL);
}

int stop_signal() { return received_stop_signal; }

void end_by_signal(int signal) {
  set_action(signal, SIG_DFL);
  sigset_t set;
  BOARD_HOST_CHECK(sigemptyset(&set) == 0 && sigaddset(&set, signal) == 0);
  BOARD_HOST_CHECK(sigprocmask(SIG_UNBLOCK, &set, nullptr) == 0);
  BOARD_HOST_CHECK(raise(signal) == 0);
  // The default action of a stop signal ends the process; should it not have,
  // the status is the one a shell gives for it.
  std::_Exit(128 + signal);
}

}  // namespace board
