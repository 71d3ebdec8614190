// The statistics report, run on a test board; the console text is compared
// whole with the report's layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "duolink.h"
#include "records.h"
#include "target/target_api.h"
#include "test_board.h"

namespace {

using board::testing::BoardRun;
using board::testing::run_on_board;
using duolink_test::stats_numbered_in_record_order;
using duolink_test::stats_with_every_counter;

const char kHeading[] = " ******** STATISTICS ********  ";

// No closing empty line, unlike the configuration report.
const std::string kAllZeroReport =
    "\n"
    " ******** STATISTICS ********  \n"
    "Transmit link errors: 0\n"
    "Receiver RMAP header CRC errors: 0\n"
    "Receiver RMAP data CRC errors: 0\n"
    "Receiver EEP errors: 0\n"
    "Receiver truncation errors: 0\n"
    "Parity errors: 0\n"
    "Escape errors: 0\n"
    "Credit errors: 0\n"
    "Disconnect errors: 0\n"
    "Write synchronization errors: 0\n"
    "Early EOP/EEP: 0\n"
    "Invalid Node Address: 0\n"
    "Packets transmitted: 0\n"
    "Packets received: 0\n";

// The fourteen counter labels in the order the report prints them.
const std::vector<std::string> kLabels = {
    "Transmit link errors",
    "Receiver RMAP header CRC errors",
    "Receiver RMAP data CRC errors",
    "Receiver EEP errors",
    "Receiver truncation errors",
    "Parity errors",
    "Escape errors",
    "Credit errors",
    "Disconnect errors",
    "Write synchronization errors",
    "Early EOP/EEP",
    "Invalid Node Address",
    "Packets transmitted",
    "Packets received",
};

BoardRun print_on_board(spw_stats stats) {
  return run_on_board([stats]() mutable { print_statistics(&stats); });
}

TEST(StatisticsReport, AllZeroRecordPrintsTheWholeReport) {
  const BoardRun run = print_on_board(stats_with_every_counter(0));
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(kAllZeroReport, run.console);
  // One leading blank, eight asterisks, a blank, STATISTICS, a blank, eight asterisks, two blanks.
  const auto heading_start = run.console.find(kHeading);
  ASSERT_EQ(1u, heading_start);
  EXPECT_EQ(31u, run.console.find('\n', heading_start) - heading_start);
}

// Counters are unsigned, so 2^31 and more print as themselves, never negative.
TEST(StatisticsReport, EveryLinePrintsItsCounterAsAnUnsignedNumber) {
  for (const std::uint32_t value : {1u, 2147483647u, 2147483648u, 4294967295u}) {
    std::string expected = std::string("\n") + kHeading + "\n";
    for (const std::string& label : kLabels) {
      expected += label + ": " + std::to_string(value) + "\n";
    }
    EXPECT_EQ(expected, print_on_board(stats_with_every_counter(value)).console) << value;
  }
}

// Counters numbered 201 to 214 in the record's order show which counter each
// line prints: disconnect_err (210) comes before write_sync_err (209).
TEST(StatisticsReport, EachLabelPrintsItsOwnCounterInReportOrder) {
  EXPECT_EQ(
      "\n"
      " ******** STATISTICS ********  \n"
      "Transmit link errors: 201\n"
      "Receiver RMAP header CRC errors: 202\n"
      "Receiver RMAP data CRC errors: 203\n"
      "Receiver EEP errors: 204\n"
      "Receiver truncation errors: 205\n"
      "Parity errors: 206\n"
      "Escape errors: 207\n"
      "Credit errors: 208\n"
      "Disconnect errors: 210\n"
      "Write synchronization errors: 209\n"
      "Early EOP/EEP: 211\n"
      "Invalid Node Address: 212\n"
      "Packets transmitted: 213\n"
      "Packets received: 214\n",
      print_on_board(stats_numbered_in_record_order()).console);
}

TEST(StatisticsReport, OutputAfterTheReportBeginsOnTheNextLineWithNoEmptyLine) {
  const BoardRun run = run_on_board([] {
    spw_stats stats = stats_with_every_counter(0);
    print_statistics(&stats);
    target_puts("next");
  });
  EXPECT_EQ(kAllZeroReport + "next\n", run.console);
}

TEST(StatisticsReport, PrintingARecordTwiceGivesTheSameReportTwice) {
  const BoardRun run = run_on_board([] {
    spw_stats stats = stats_numbered_in_record_order();
    print_statistics(&stats);
    print_statistics(&stats);
    stats = stats_with_every_counter(0);
    print_statistics(&stats);
  });
  const std::string once = print_on_board(stats_numbered_in_record_order()).console;
  EXPECT_EQ(once + once + kAllZeroReport, run.console);
}

}  // namespace
