// The configuration report and the link state names, run on a test board; the
// console text is compared whole with the report's layout.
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
using duolink_test::config_numbered_in_record_order;
using duolink_test::config_with_every_field;

const char kHeading[] = " ******** CONFIG ********  ";

const std::string kAllZeroReport =
    "\n"
    " ******** CONFIG ********  \n"
    "Node Address: 0\n"
    "Destination Key: 0\n"
    "Clock Divider: 0\n"
    "Rx Maximum Packet: 0\n"
    "Timer: 0\n"
    "Linkdisabled: 0\n"
    "Linkstart: 0\n"
    "Disconnect: 0\n"
    "Promiscuous: 0\n"
    "RMAP Enable: 0\n"
    "RMAP Buffer Disable: 0\n"
    "Check Rmap Error: 0\n"
    "Remove Protocol ID: 0\n"
    "Blocking Transmit: 0\n"
    "Disable when Link Error: 0\n"
    "Link Error IRQ Enabled: 0\n"
    "Link Error Event Task ID: 0\n"
    "RMAP Available: 0\n"
    "RMAP CRC Available: 0\n"
    "Unaligned Receive Buffer Support: 0\n"
    "\n";

// The twenty field labels in the order the report prints them.
const std::vector<std::string> kLabels = {
    "Node Address",
    "Destination Key",
    "Clock Divider",
    "Rx Maximum Packet",
    "Timer",
    "Linkdisabled",
    "Linkstart",
    "Disconnect",
    "Promiscuous",
    "RMAP Enable",
    "RMAP Buffer Disable",
    "Check Rmap Error",
    "Remove Protocol ID",
    "Blocking Transmit",
    "Disable when Link Error",
    "Link Error IRQ Enabled",
    "Link Error Event Task ID",
    "RMAP Available",
    "RMAP CRC Available",
    "Unaligned Receive Buffer Support",
};

BoardRun print_on_board(spw_config cnf) {
  return run_on_board([cnf]() mutable { print_config(&cnf); });
}

TEST(ConfigReport, AllZeroRecordPrintsTheWholeReport) {
  const BoardRun run = print_on_board(config_with_every_field(0));
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(kAllZeroReport, run.console);
  // Twenty-three lines: an empty one, the heading, twenty fields, an empty one.
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (auto end = run.console.find('\n'); end != std::string::npos;
       start = end + 1, end = run.console.find('\n', start)) {
    lines.push_back(run.console.substr(start, end - start));
  }
  ASSERT_EQ(23u, lines.size());
  EXPECT_EQ("", lines.front());
  EXPECT_EQ("", lines.back());
  // One leading blank, eight asterisks, a blank, CONFIG, a blank, eight asterisks, two blanks.
  EXPECT_EQ(27u, lines[1].size());
  EXPECT_EQ(kHeading, lines[1]);
}

// Every field is unsigned, so the largest values print as themselves, never
// negative.
TEST(ConfigReport, EveryLinePrintsItsFieldAsAnUnsignedNumber) {
  for (const std::uint32_t value : {0u, 1u, 2147483647u, 2147483648u, 4294967295u}) {
    std::string expected = std::string("\n") + kHeading + "\n";
    for (const std::string& label : kLabels) {
      expected += label + ": " + std::to_string(value) + "\n";
    }
    expected += "\n";
    EXPECT_EQ(expected, print_on_board(config_with_every_field(value)).console) << value;
  }
}

// Fields numbered 101 to 125 in the record's order show which field each line
// prints: linkdisabled (110) and linkstart (111) follow the timer (105) ahead of
// disconnect (106) to rmapbufdis (109); is_rmapcrc (122) precedes is_rxunaligned
// (121); tx_block_on_full, rx_blocking, nodemask, keep_source and rtimeout (115,
// 116, 123, 124, 125) do not appear.
TEST(ConfigReport, EachLabelPrintsItsOwnFieldInReportOrder) {
  const BoardRun run = print_on_board(config_numbered_in_record_order());
  EXPECT_EQ(
      "\n"
      " ******** CONFIG ********  \n"
      "Node Address: 101\n"
      "Destination Key: 102\n"
      "Clock Divider: 103\n"
      "Rx Maximum Packet: 104\n"
      "Timer: 105\n"
      "Linkdisabled: 110\n"
      "Linkstart: 111\n"
      "Disconnect: 106\n"
      "Promiscuous: 107\n"
      "RMAP Enable: 108\n"
      "RMAP Buffer Disable: 109\n"
      "Check Rmap Error: 112\n"
      "Remove Protocol ID: 113\n"
      "Blocking Transmit: 114\n"
      "Disable when Link Error: 117\n"
      "Link Error IRQ Enabled: 118\n"
      "Link Error Event Task ID: 119\n"
      "RMAP Available: 120\n"
      "RMAP CRC Available: 122\n"
      "Unaligned Receive Buffer Support: 121\n"
      "\n",
      run.console);
}

TEST(ConfigReport, TheFiveUnprintedFieldsDoNotChangeTheReport) {
  const struct {
    const char* name;
    std::uint32_t spw_config::*field;
  } unprinted[] = {
      {"tx_block_on_full", &spw_config::tx_block_on_full},
      {"rx_blocking", &spw_config::rx_blocking},
      {"nodemask", &spw_config::nodemask},
      {"keep_source", &spw_config::keep_source},
      {"rtimeout", &spw_config::rtimeout},
  };
  spw_config all_five = config_with_every_field(0);
  for (const auto& field : unprinted) {
    spw_config cnf = config_with_every_field(0);
    cnf.*field.field = 4294967295u;
    all_five.*field.field = 5;
    EXPECT_EQ(kAllZeroReport, print_on_board(cnf).console) << field.name;
  }
  EXPECT_EQ(kAllZeroReport, print_on_board(all_five).console);
}

TEST(ConfigReport, OutputAfterTheReportBeginsAfterTheClosingEmptyLine) {
  const BoardRun run = run_on_board([] {
    spw_config cnf = config_with_every_field(0);
    print_config(&cnf);
    target_puts("next");
  });
  EXPECT_EQ(kAllZeroReport + "next\n", run.console);
}

// The report shows what the record holds when it is printed.
TEST(ConfigReport, PrintingARecordTwiceGivesTheSameReportTwice) {
  const BoardRun run = run_on_board([] {
    spw_config cnf = config_numbered_in_record_order();
    print_config(&cnf);
    print_config(&cnf);
    cnf = config_with_every_field(0);
    print_config(&cnf);
  });
  const std::string once = print_on_board(config_numbered_in_record_order()).console;
  EXPECT_EQ(once + once + kAllZeroReport, run.console);
}

TEST(LinkStatus, NamesTheSixLinkStatesFromTheTable) {
  const char* const names[] = {"Error-reset", "Error-wait", "Ready",
                               "Started",     "Connecting", "Run"};
  for (std::int32_t state = 0; state < 6; ++state) {
    EXPECT_STREQ(names[state], lstates[state]) << state;
    // The lookup hands out the table's own text.
    EXPECT_EQ(lstates[state], link_status(state)) << state;
  }
}

// The driver's 3-bit field can report 6 and 7, which have no name; nothing past
// the six entries is read (the sanitizer build would report it).
TEST(LinkStatus, NumbersOutsideTheSixStatesAreUnknown) {
  for (const std::int32_t state : {6, 7, 8, 255, 2147483647, -1, -6, -2147483647 - 1}) {
    EXPECT_STREQ("Unknown", link_status(state)) << state;
  }
}

}  // namespace
