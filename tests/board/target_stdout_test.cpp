// The standard output stream when the board stops: nothing the application has
// written is lost, whether its line was finished or not.
#include <gtest/gtest.h>

#include "target/target_api.h"
#include "test_board.h"

namespace {

using board::testing::run_on_board;
using board::testing::TestBoardOptions;

// Regression: a finished line used to be taken out of the buffer before the kernel
// entry at which --stop-at halts the board, and was then lost.
TEST(TargetStdout, TheBoardStoppingAtALineEndStillSendsTheLine) {
  for (const char* text : {"whole\n", "partial", "first\nsecond"}) {
    TestBoardOptions options;
    options.board.stop_at = 1;  // the first kernel entry stops the board
    const auto run = run_on_board([text] { target_printf("%s", text); }, options);
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ(text, run.console);
  }
}

}  // namespace
