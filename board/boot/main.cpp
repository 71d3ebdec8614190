// The host process of a deliverable: parses the board's command line, builds the
// board from the application's configuration and runs it.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "boot/application_config.h"
#include "boot/board_options.h"
#include "host/exit_status.h"
#include "host/host_signals.h"

namespace board {
extern const BoardDefaults deliverable_defaults;
}  // namespace board

int main(int argc, char** argv) {
  const board::ParseResult parsed =
      board::parse_board_options(argc, argv, board::deliverable_defaults);
  switch (parsed.outcome) {
    case board::ParseResult::Outcome::help:
      // The help is all that --help is for: output that cannot be written (a full
      // device, a closed descriptor) fails the run rather than ending it with 0.
      if (std::fputs(parsed.text.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "%s: cannot write the help to standard output: %s\n",
                     board::deliverable_defaults.program, std::strerror(error));
        return board::kExitFatal;
      }
      return 0;
    case board::ParseResult::Outcome::usage_error:
      std::fprintf(stderr, "%s: %s\nTry --help\n", board::deliverable_defaults.program,
                   parsed.text.c_str());
      return board::kExitUsage;
    case board::ParseResult::Outcome::run:
      break;
  }
  board::install_stop_signals();
  board::Board board(board::application_config(), parsed.options);
  const int exit_status = board.run();
  if (const int signal = board::stop_signal(); signal != 0) {
    board::end_by_signal(signal);
  }
  return exit_status;
}
