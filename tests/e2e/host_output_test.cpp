// What the deliverables do to the host process's outputs: a slow reader of a
// non-blocking pipe gets every byte, a reader that goes away ends the board by
// SIGPIPE, and the console comes before a kernel message where both go to one
// terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "process_runner.h"
#include "transcript.h"

namespace {

using board::testing::ProcessOptions;
using board::testing::run_deliverable;
using namespace duolink_e2e;

int ended_by(int signal) { return 128 + signal; }

// Regression: standard output that is a non-blocking pipe whose reader is slower
// than the board made the board halt with status 3 as soon as the pipe was full.
TEST(HostOutput, ASlowReaderOfANonBlockingPipeGetsEveryByte) {
  ProcessOptions options;
  options.slow_non_blocking_output = true;
  const auto result = run_deliverable("duolink", {"--clock=virtual", "--stop-at=30.8"}, options);
  EXPECT_EQ(0, result.exit_status) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_EQ(duolink_run(31), result.out);
}

// As with `| head -1`: the reader takes the first line and goes away while the
// board still has much to print.
TEST(HostOutput, AReaderThatGoesAwayEndsTheBoardBySigpipe) {
  ProcessOptions options;
  options.on_output = [](const std::string& out, int) {
    return out.find('\n') == std::string::npos;
  };
  const auto result = run_deliverable("duolink", {"--clock=virtual", "--stop-at=1000"}, options);
  EXPECT_EQ(ended_by(SIGPIPE), result.exit_status) << result.err;
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0u, result.out.rfind(banner(), 0)) << result.out;
}

// The console is gathered into larger writes in virtual time; whatever it holds
// goes out before a kernel message, so that on one terminal the banner still comes
// before the assertion report that follows it on the board.
TEST(HostOutput, TheConsoleComesBeforeAKernelMessageOnOneTerminal) {
  const struct {
    const char* program;
    const char* fail;
  } cases[] = {
      {"duolink", "--fail=task_delete@1"},
      {"duolink-rx", "--fail=task_start@1"},
      {"duolink", "--fail=open@2"},  // a test task's failure line, then exit, nothing on the port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.fail);
    const std::vector<std::string> arguments{"--clock=virtual", "--stop-at=5", c.fail};
    const auto apart = run_deliverable(c.program, arguments);
    ProcessOptions options;
    options.error_into_output = true;
    const auto together = run_deliverable(c.program, arguments, options);
    EXPECT_EQ(apart.exit_status, together.exit_status);
    EXPECT_EQ(0u, apart.out.rfind(banner(), 0)) << apart.out;
    EXPECT_EQ(apart.out + apart.err, together.out);
  }
}

}  // namespace
