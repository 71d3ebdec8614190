// The link test from end to end: the three deliverables run as processes and
// their whole console output is compared with the transcript that the tasks'
// lines and the scheduling on the board give (transcript.cpp).
#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"
#include "transcript.h"

namespace {

using board::testing::run_deliverable;
using namespace duolink_e2e;

// Set-up takes a fraction of a second of board time (about two thousand console
// characters at 115200 baud); after it, pass k of the send loop begins at k
// seconds plus that fraction plus some milliseconds a pass (printing, sending, the
// sleep ending on a clock tick). A stop at k + 0.8 s therefore falls after the
// lines of pass k and before pass k + 1 begins.

TEST(LinkRun, DuolinkSendsAndPrintsTheTestPacketOnceASecondWithTheDigitsInTurn) {
  // Eleven passes: the digits 0 to 9, then 0 again.
  const auto result = run_deliverable("duolink", {"--clock=virtual", "--stop-at=10.8"});
  EXPECT_EQ(duolink_run(11), result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(0, result.exit_status);
}

TEST(LinkRun, RunsGiveTheSameBytesEachTimeAndInBothClockModes) {
  const auto first = run_deliverable("duolink", {"--clock=virtual", "--stop-at=2.5"});
  const auto second = run_deliverable("duolink", {"--clock=virtual", "--stop-at=2.5"});
  const auto real = run_deliverable("duolink", {"--clock=real", "--stop-at=2.5"});
  EXPECT_EQ(duolink_run(3), first.out);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.out, real.out);
  EXPECT_EQ(0, real.exit_status) << real.err;
}

// Without a cable no start request ever succeeds: each side retries for ever and
// prints nothing after "Trying to bring link up", and the stop still ends the run.
TEST(LinkRun, WithoutACableEachSideStopsAtBringingTheLinkUp) {
  struct Case {
    const char* program;
    std::string expected;
  };
  const Case cases[] = {
      {"duolink-tx", banner() + tx::until_first_start()},
      {"duolink-rx", banner() + rx::until_first_start()},
      // The transmit task yields at its first failed start; the receive task then
      // sets up and retries in its turn, and the two yield to each other for ever.
      {"duolink", banner() + tx::until_first_start() + rx::until_first_start()},
  };
  for (const Case& c : cases) {
    const auto result =
        run_deliverable(c.program, {"--cable=none", "--clock=virtual", "--stop-at=1.5"});
    EXPECT_EQ(c.expected, result.out) << c.program;
    EXPECT_EQ("", result.err) << c.program;
    EXPECT_EQ(0, result.exit_status) << c.program;
  }
}

}  // namespace
