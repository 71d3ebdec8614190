// The link options of the deliverables' command line, run as processes: how many
// link controllers the board carries and which cable joins them, and the start-up
// failure of a board whose configured semaphores are too few for its controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

constexpr int kUsageExitStatus = 2;
constexpr int kFatalExitStatus = 3;

struct UsageCase {
  const char* program;
  std::vector<std::string> arguments;
};

TEST(LinkBoardOptions, ALoopCableWithFewerThanTwoControllersIsAUsageError) {
  const UsageCase cases[] = {
      {"duolink", {"--cable=loop", "--spw-controllers=1"}},
      {"duolink", {"--spw-controllers=0", "--cable=loop"}},
      {"duolink-tx", {"--cable=loop"}},  // duolink-tx carries one controller
  };
  for (const UsageCase& c : cases) {
    const auto result = run_deliverable(c.program, c.arguments);
    EXPECT_EQ(kUsageExitStatus, result.exit_status) << c.program << " " << c.arguments[0];
    EXPECT_EQ(std::string(c.program) +
                  ": --cable=loop needs two link controllers (--spw-controllers=2 or more)\n"
                  "Try --help\n",
              result.err);
    EXPECT_EQ("", result.out);
  }
}

// duolink's own loop gives way to a single controller: the board runs, and the
// receive side finds no "/dev/vlink1" (errno 2, ENOENT).
TEST(LinkBoardOptions, TheDefaultLoopGivesWayToASingleController) {
  const auto result =
      run_deliverable("duolink", {"--spw-controllers=1", "--clock=virtual", "--stop-at=2"});
  EXPECT_NE(kUsageExitStatus, result.exit_status) << result.err;
  EXPECT_NE(std::string::npos,
            result.out.find("Opening /dev/vlink1: Failed to open /dev/vlink1, errno: 2, ret: -1\n"))
      << result.out;
}

// duolink-tx looped to a second controller of its own: nothing opens that
// controller, so its link never starts and the transmit side stays at bring-up.
TEST(LinkBoardOptions, ALoopOnTheTransmittingBoardNeedsItsSecondController) {
  const auto result = run_deliverable(
      "duolink-tx", {"--spw-controllers=2", "--cable=loop", "--clock=virtual", "--stop-at=2"});
  EXPECT_EQ(0, result.exit_status) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("Trying to bring link up\n")) << result.out;
  EXPECT_EQ(std::string::npos, result.out.find("Link is up")) << result.out;
}

// The configuration reserves four semaphores, two for each of two controllers:
// a third controller stops the board at start-up, before Init prints its banner.
TEST(LinkBoardOptions, AThirdControllerStopsTheBoardAtStartUp) {
  const auto result =
      run_deliverable("duolink", {"--spw-controllers=3", "--clock=virtual", "--stop-at=2"});
  EXPECT_EQ(kFatalExitStatus, result.exit_status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(0u, result.err.rfind("SpaceWire link driver: cannot create the wait semaphores of "
                                 "/dev/vlink2: 3 link controllers need 6 semaphores and the "
                                 "configuration allows 4\n",
                                 0))
      << result.err;
}

}  // namespace
