// The host process of a deliverable: parses the board's command line, builds the
// board from the application's configuration and runs it.
#include <cstdio>

#include "board.h"
#include "boot/application_config.h"
#include "boot/board_options.h"
#include "boot/exit_status.h"

namespace board {
extern const BoardDefaults deliverable_defaults;
}  // namespace board

int main(int argc, char** argv) {
  const board::ParseResult parsed =
      board::parse_board_options(argc, argv, board::deliverable_defaults);
  switch (parsed.outcome) {
    case board::ParseResult::Outcome::help:
      std::fputs(parsed.text.c_str(), stdout);
      return 0;
    case board::ParseResult::Outcome::usage_error:
      std::fprintf(stderr, "%s: %s\nTry --help\n", board::deliverable_defaults.program,
                   parsed.text.c_str());
      return board::kExitUsage;
    case board::ParseResult::Outcome::run:
      break;
  }
  board::Board board(board::application_config(), parsed.options);
  return board.run();
}
