// Stopping a deliverable at any board time: the run ends with status 0 and
// nothing on standard error, and the console shows what the board had printed by
// then. Under AddressSanitizer a host allocation that a halted task still held
// shows as a leak report on standard error and status 1, so this sweep over the
// start-up (configuration reports, link bring-up, the first packets) also guards
// against frames that keep host memory across a kernel entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

TEST(StopAt, EveryStopFrom10To300MillisecondsExitsZeroWithNothingOnStandardError) {
  for (const char* program : {"duolink", "duolink-tx", "duolink-rx"}) {
    std::string previous;
    for (int hundredths = 1; hundredths <= 30; ++hundredths) {
      char stop_at[32];
      std::snprintf(stop_at, sizeof stop_at, "--stop-at=0.%02d", hundredths);
      SCOPED_TRACE(std::string(program) + " " + stop_at);
      const auto result = run_deliverable(program, {"--clock=virtual", stop_at});
      EXPECT_EQ(0, result.exit_status);
      EXPECT_EQ("", result.err);
      // A later stop shows everything an earlier one showed, and perhaps more.
      EXPECT_EQ(0u, result.out.rfind(previous, 0)) << result.out;
      previous = result.out;
    }
  }
}

}  // namespace
