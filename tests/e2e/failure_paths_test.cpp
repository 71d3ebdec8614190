// The link test's failure paths on duolink, reached from the board's command line:
// a failed open or control request ends the whole program after its one line with
// status 1; a failed start request is retried without a line; a failed write or
// read prints its line and the loop goes on.
//
// --fail counts each kind of call over the whole board. In duolink the calls come
// in this order (see duolink_run in transcript.cpp for why):
//   transmit task: open 1, GET_CONFIG (25) 1, SET_NODEADDR (1) 1, GET_CONFIG 2,
//                  SET_TXBLOCK (14) 1, START (64) 1 fails and yields;
//   receive task:  open 2, GET_CONFIG 3, SET_NODEADDR 2, SET_RXBLOCK (2) 1, START 2,
//                  SET_CLKDIV (5) 1, GET_CONFIG 4, GET_LINK_STATUS (23) 1, read 1;
//   transmit task: START 3, STOP (65) 1, START 4, SET_CLKDIV 2, GET_LINK_STATUS 2,
//                  then write 1, 2, ... one a pass.
#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"
#include "transcript.h"

namespace {

using board::testing::run_deliverable;
using namespace duolink_e2e;

struct Case {
  const char* name;
  const char* option;
  std::string expected;
};

// Each side's output up to a point of its set-up, on top of what came before it.
std::string tx_until_checking() { return banner() + tx::started() + tx::opened(); }
std::string tx_until_first_report() { return tx_until_checking() + tx::first_report(); }
std::string rx_until_opened() {
  return banner() + tx::until_first_start() + rx::started() + rx::opening() + rx::opened();
}
std::string rx_until_link_up() {
  return banner() + tx::until_first_start() + rx::until_first_start() + rx::link_up();
}
std::string tx_until_link_up() {
  return banner() + tx::until_first_start() + rx::until_first_start() + rx::from_link_up() +
         rx::receiving() + tx::link_up();
}
// Everything up to the first pass of the send loop.
std::string until_send_loop() { return duolink_run(0); }

TEST(FailurePaths, AFailedOpenOrControlRequestEndsTheProgramAfterItsLine) {
  const Case cases[] = {
      {"transmit open", "--fail=open@1",
       banner() + tx::started() + "Failed to open /dev/vlink0 (5)\n"},
      {"transmit first configuration read", "--fail=ioctl:25@1",
       tx_until_checking() + "ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG \n"},
      {"transmit node address", "--fail=ioctl:1@1",
       tx_until_first_report() + "ioctl failed: SPACEWIRE_IOCTRL_SET_NODEADDR \n"},
      {"transmit second configuration read", "--fail=ioctl:25@2",
       tx_until_first_report() + "ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG\n"},
      {"transmit blocking", "--fail=ioctl:14@1",
       tx_until_first_report() + "ioctl failed: SPACEWIRE_IOCTRL_SET_TXBLOCK\n"},
      {"transmit stop", "--fail=ioctl:65@1",
       tx_until_link_up() + tx::disabling() + "ioctl failed: SPACEWIRE_IOCTRL_STOP (5)\n"},
      {"transmit clock divisor", "--fail=ioctl:5@2",
       tx_until_link_up() + tx::disabling() + tx::trying_again() + tx::link_up() +
           "ioctl failed: SPACEWIRE_IOCTRL_SET_CLKDIV\n"},
      {"transmit link state", "--fail=ioctl:23@2",
       tx_until_link_up() + tx::disabling() + tx::trying_again() + tx::link_up() +
           tx::second_report() + "ioctl failed: SPACEWIRE_IOCTRL_GET_LINK_STATUS\n"},
      // A board with one link controller has no "/dev/vlink1": ENOENT.
      {"receive node missing", "--spw-controllers=1",
       banner() + tx::until_first_start() + rx::started() + rx::opening() +
           "Failed to open /dev/vlink1, errno: 2, ret: -1\n"},
      {"receive open", "--fail=open@2",
       banner() + tx::until_first_start() + rx::started() + rx::opening() +
           "Failed to open /dev/vlink1, errno: 5, ret: -1\n"},
      {"receive first configuration read", "--fail=ioctl:25@3",
       rx_until_opened() + "ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG\n"},
      {"receive node address", "--fail=ioctl:1@2",
       rx_until_opened() + rx::checking() + "ioctl failed: SPACEWIRE_IOCTRL_SET_NODEADDR\n"},
      {"receive blocking", "--fail=ioctl:2@1",
       rx_until_opened() + rx::checking() + "ioctl failed: SPACEWIRE_IOCTRL_SET_RXBLOCK\n"},
      {"receive clock divisor", "--fail=ioctl:5@1",
       rx_until_link_up() + "ioctl failed: SPACEWIRE_IOCTRL_SET_CLKDIV\n"},
      {"receive second configuration read", "--fail=ioctl:25@4",
       rx_until_link_up() + "ioctl failed: SPACEWIRE_IOCTRL_GET_CONFIG\n"},
      {"receive link state", "--fail=ioctl:23@1",
       rx_until_link_up() + rx::second_report() +
           "ioctl failed: SPACEWIRE_IOCTRL_GET_LINK_STATUS\n"},
  };
  for (const Case& c : cases) {
    // The stop only guards against a run that would not end.
    const auto result = run_deliverable("duolink", {c.option, "--clock=virtual", "--stop-at=5"});
    EXPECT_EQ(c.expected, result.out) << c.name;
    EXPECT_EQ("", result.err) << c.name;
    EXPECT_EQ(1, result.exit_status) << c.name;
  }
}

// One normal pass of the send loop with the receive task's lines for its packet.
std::string pass(int digit) {
  return tx::sending() + tx::sleeping() + rx::test_packet(static_cast<char>('0' + digit)) +
         rx::receiving();
}

// Passes up to 3 have run at a stop at 3.8 s (see link_run_test.cpp).
TEST(FailurePaths, AFailedStartIsRetriedWithoutALine) {
  const Case cases[] = {
      // The transmit task's start requests once the receive task waits in its read:
      // the yield finds no other ready task and returns at once, so nothing changes.
      {"transmit first bring-up", "--fail=ioctl:64@3", duolink_run(4)},
      {"transmit second bring-up", "--fail=ioctl:64@4", duolink_run(4)},
      // The receive task's first attempt: it yields, and the transmit task brings
      // its side up and sends. Its write waits in the driver, which gives the
      // processor back to the receive task: that one starts (the controller has
      // held the packet meanwhile), sets up, prints the packet and waits in its next
      // read before the transmit task's write returns.
      {"receive bring-up", "--fail=ioctl:64@2",
       banner() + tx::until_first_start() + rx::until_first_start() + tx::from_first_link_up() +
           tx::sending() + rx::from_link_up() + rx::receiving() + rx::test_packet('0') +
           rx::receiving() + tx::sleeping() + pass(1) + pass(2) + pass(3)},
  };
  for (const Case& c : cases) {
    const auto result = run_deliverable("duolink", {c.option, "--clock=virtual", "--stop-at=3.8"});
    EXPECT_EQ(c.expected, result.out) << c.name;
    EXPECT_EQ("", result.err) << c.name;
    EXPECT_EQ(0, result.exit_status) << c.name;
  }
}

TEST(FailurePaths, AFailedWriteOrReadIsReportedAndTheLoopGoesOn) {
  const std::string write_failed = "Write failed, errno: 5, ret: -1\n";
  const std::string read_failed = "Read Failed, errno: 5, ret: -1\n";
  // After a failed read the receive task pauses for a second. Its first read
  // fails before the transmit task has finished its set-up, so that pause ends
  // before the transmit task's first sleep does. A later read fails some 170
  // console characters (about 15 ms, more than a 10 ms tick) after the transmit
  // task went to sleep, so the transmit task wakes first and sends. Either way the
  // controller holds the packet until the receive task, awake again, has printed
  // its separator and reads it.
  const Case cases[] = {
      // The packet of the failed write never leaves; the next one carries the next digit.
      {"first write", "--fail=write@1",
       until_send_loop() + tx::sending() + write_failed + tx::sleeping() + pass(1) + pass(2) +
           pass(3)},
      {"second write", "--fail=write@2",
       until_send_loop() + pass(0) + tx::sending() + write_failed + tx::sleeping() + pass(2) +
           pass(3)},
      {"first read", "--fail=read@1",
       banner() + tx::until_first_start() + rx::until_first_start() + rx::from_link_up() +
           rx::receiving() + read_failed + tx::from_first_link_up() + tx::sending() +
           tx::sleeping() + rx::receiving() + rx::test_packet('0') + rx::receiving() + pass(1) +
           pass(2) + pass(3)},
      {"second read", "--fail=read@2",
       until_send_loop() + pass(0) + read_failed + tx::sending() + tx::sleeping() +
           rx::receiving() + rx::test_packet('1') + rx::receiving() + pass(2) + pass(3)},
  };
  for (const Case& c : cases) {
    const auto result = run_deliverable("duolink", {c.option, "--clock=virtual", "--stop-at=3.8"});
    EXPECT_EQ(c.expected, result.out) << c.name;
    EXPECT_EQ("", result.err) << c.name;
    EXPECT_EQ(0, result.exit_status) << c.name;
  }
}

}  // namespace
