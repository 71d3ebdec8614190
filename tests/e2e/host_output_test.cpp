// What the deliverables do to the host process's outputs and with its signals:
// a slow reader of a non-blocking pipe gets every byte, a reader that goes away
// ends the board by SIGPIPE, the console comes before a kernel message where both
// go to one terminal, and SIGINT or SIGTERM stop the board with its console
// flushed and end the process by that signal.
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

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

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

// The signal comes once the board has begun its send loop (real time), or once
// its first larger write has arrived (virtual time). The console then shows every
// line the board had printed, each whole: a beginning of the run's transcript.
TEST(StopSignals, EndTheBoardByTheSignalWithTheConsoleFlushed) {
  const struct {
    int signal;
    const char* clock;
  } cases[] = {
      {SIGINT, "--clock=real"},
      {SIGTERM, "--clock=real"},
      {SIGINT, "--clock=virtual"},
      {SIGTERM, "--clock=virtual"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.clock);
    bool sent = false;
    ProcessOptions options;
    options.on_output = [&](const std::string& out, int pid) {
      const bool virtual_time = std::string(c.clock) == "--clock=virtual";
      if (!sent && (virtual_time || out.find(tx::sleeping()) != std::string::npos)) {
        sent = kill(pid, c.signal) == 0;
      }
      return true;
    };
    // The stop is far off: the signal ends the run long before.
    const auto result = run_deliverable("duolink", {c.clock, "--stop-at=100000"}, options);
    EXPECT_TRUE(sent);
    EXPECT_EQ(ended_by(c.signal), result.exit_status) << result.err;
    EXPECT_EQ("", result.err);
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ('\n', result.out.back());
    const std::size_t passes = count_of(result.out, tx::sleeping());
    EXPECT_EQ(0u, duolink_run(static_cast<int>(passes) + 1).rfind(result.out, 0)) << result.out;
  }
}

}  // namespace
