// The initial-configuration check, run on a test board: a record as the link
// driver reports it right after open passes silently; the first field that
// differs is named on the console and ends the board with EXIT_FAILURE.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "duolink.h"
#include "records.h"
#include "test_board.h"

namespace {

using board::testing::BoardRun;
using board::testing::run_on_board;
using duolink_test::config_after_open;

using Field = std::uint32_t spw_config::*;

// One run's outcome: the board's own result and whether the check came back to its caller. An exit
// inside the check skips everything after the call, which tells a pass from a check that ended the
// board.
struct CheckRun {
  BoardRun board;
  // Set only by the statement after the check, so it stays false when the check ends the board.
  bool returned = false;
};

CheckRun check_on_board(spw_config cnf) {
  CheckRun run;
  // The lambda holds its own copy of the record, mutable because the check is handed a non-const
  // pointer; the flag is reached by reference so that its value outlives the board run.
  run.board = run_on_board([cnf, &run]() mutable {
    check_init_config(&cnf);
    run.returned = true;
  });
  return run;
}

// The empty console is needed beside the other two: a check that printed a message but carried on
// would still return with status 0.
void expect_passes(const spw_config& cnf, const std::string& what) {
  const CheckRun run = check_on_board(cnf);
  EXPECT_TRUE(run.returned) << what;
  EXPECT_EQ(0, run.board.exit_status) << what << run.board.kernel;
  EXPECT_EQ("", run.board.console) << what;
}

// The console is compared whole, so a second message or a missing newline fails the test, as does
// a check that reports the mismatch and then returns.
void expect_fails(const spw_config& cnf, const std::string& line, const std::string& what) {
  const CheckRun run = check_on_board(cnf);
  EXPECT_FALSE(run.returned) << what;
  EXPECT_EQ(1, run.board.exit_status) << what << run.board.kernel;
  EXPECT_EQ(line, run.board.console) << what;
}

TEST(InitialConfigCheck, TheConfigurationAfterOpenPassesSilently) {
  expect_passes(config_after_open(), "after open");
}

TEST(InitialConfigCheck, TheThirteenUncomparedFieldsMayHoldAnything) {
  // These 13 and the 12 fields in kInCheckOrder make up the record's 25.
  const struct {
    const char* name;
    Field field;
  } uncompared[] = {
      {"clkdiv", &spw_config::clkdiv},
      {"timer", &spw_config::timer},
      {"disconnect", &spw_config::disconnect},
      {"rmapen", &spw_config::rmapen},
      {"rmapbufdis", &spw_config::rmapbufdis},
      {"tx_block_on_full", &spw_config::tx_block_on_full},
      {"rx_blocking", &spw_config::rx_blocking},
      {"is_rmap", &spw_config::is_rmap},
      {"is_rxunaligned", &spw_config::is_rxunaligned},
      {"is_rmapcrc", &spw_config::is_rmapcrc},
      {"nodemask", &spw_config::nodemask},
      {"keep_source", &spw_config::keep_source},
      {"rtimeout", &spw_config::rtimeout},
  };
  // Gains one changed field per pass of the outer loop, so that the last run has all of them wrong
  // at once.
  spw_config all_thirteen = config_after_open();
  for (const auto& field : uncompared) {
    // None of these is 0, the value config_after_open gives these fields, so every run departs
    // from the opened record, in one field only.
    for (const std::uint32_t value : {1u, 5u, 4294967295u}) {
      spw_config cnf = config_after_open();
      cnf.*field.field = value;
      expect_passes(cnf, std::string(field.name) + " " + std::to_string(value));
    }
    all_thirteen.*field.field = 4294967295u;
  }
  expect_passes(all_thirteen, "all thirteen");
}

// One wrong field at a time: its message, the expected value first, both
// unsigned; every bit of the field counts.
TEST(InitialConfigCheck, AWrongFieldIsNamedWithTheExpectedAndTheFoundValue) {
  // Several values match the expected one in their low bits: 510 is 256 + 254, 257 is 256 + 1 and
  // 66560 is 65536 + 1024, so a comparison cut to 8 or 16 bits would let them pass. Values from
  // 2147483648 up would print as negative if formatted as signed.
  const struct {
    Field field;
    std::uint32_t found;
    const char* line;
  } cases[] = {
      {&spw_config::nodeaddr, 1, "Incorrect initial node address! Expected: 254 Got: 1\n"},
      {&spw_config::nodeaddr, 510, "Incorrect initial node address! Expected: 254 Got: 510\n"},
      {&spw_config::nodeaddr, 2147483648u,
       "Incorrect initial node address! Expected: 254 Got: 2147483648\n"},
      {&spw_config::destkey, 4294967295u,
       "Incorrect initial destination key! Expected: 0 Got: 4294967295\n"},
      {&spw_config::destkey, 256, "Incorrect initial destination key! Expected: 0 Got: 256\n"},
      {&spw_config::rxmaxlen, 4096,
       "Incorrect initial Rx maximum packet length! Expected: 1024 Got: 4096\n"},
      {&spw_config::rxmaxlen, 66560,
       "Incorrect initial Rx maximum packet length! Expected: 1024 Got: 66560\n"},
      {&spw_config::linkdisabled, 1, "Incorrect initial linkdisabled value! Expected: 0 Got: 1\n"},
      {&spw_config::linkstart, 0, "Incorrect initial linkstart value! Expected: 1 Got: 0\n"},
      {&spw_config::linkstart, 257, "Incorrect initial linkstart value! Expected: 1 Got: 257\n"},
      {&spw_config::promiscuous, 1,
       "Incorrect initial promiscuous mode value! Expected: 0 Got: 1\n"},
      {&spw_config::check_rmap_err, 1,
       "Incorrect initial check rmap error value! Expected: 0 Got: 1\n"},
      {&spw_config::rm_prot_id, 1,
       "Incorrect initial remove protocol id value! Expected: 0 Got: 1\n"},
      {&spw_config::tx_blocking, 1, "Incorrect initial tx blocking! Expected: 0 Got: 1\n"},
      {&spw_config::disable_err, 1,
       "Incorrect initial disable when link error value! Expected: 0 Got: 1\n"},
      {&spw_config::link_err_irq, 2147483647,
       "Incorrect initial link error enable value! Expected: 0 Got: 2147483647\n"},
      {&spw_config::event_id, 4294967295u,
       "Incorrect initial event id! Expected: 0 Got: 4294967295\n"},
  };
  for (const auto& c : cases) {
    spw_config cnf = config_after_open();
    cnf.*c.field = c.found;
    // The message serves twice, as the exact console text and as the label that tells which row
    // failed.
    expect_fails(cnf, c.line, c.line);
  }
}

// Each compared field with a wrong value and its message, in check order.
const struct {
  Field field;
  // Runs from 2 to 13, different in each row and never the expected value, so the number printed
  // identifies the field.
  std::uint32_t wrong;
  const char* line;
} kInCheckOrder[] = {
    {&spw_config::nodeaddr, 2, "Incorrect initial node address! Expected: 254 Got: 2\n"},
    {&spw_config::destkey, 3, "Incorrect initial destination key! Expected: 0 Got: 3\n"},
    {&spw_config::rxmaxlen, 4,
     "Incorrect initial Rx maximum packet length! Expected: 1024 Got: 4\n"},
    {&spw_config::linkdisabled, 5, "Incorrect initial linkdisabled value! Expected: 0 Got: 5\n"},
    {&spw_config::linkstart, 6, "Incorrect initial linkstart value! Expected: 1 Got: 6\n"},
    {&spw_config::promiscuous, 7, "Incorrect initial promiscuous mode value! Expected: 0 Got: 7\n"},
    {&spw_config::check_rmap_err, 8,
     "Incorrect initial check rmap error value! Expected: 0 Got: 8\n"},
    {&spw_config::rm_prot_id, 9,
     "Incorrect initial remove protocol id value! Expected: 0 Got: 9\n"},
    {&spw_config::tx_blocking, 10, "Incorrect initial tx blocking! Expected: 0 Got: 10\n"},
    {&spw_config::disable_err, 11,
     "Incorrect initial disable when link error value! Expected: 0 Got: 11\n"},
    {&spw_config::link_err_irq, 12,
     "Incorrect initial link error enable value! Expected: 0 Got: 12\n"},
    {&spw_config::event_id, 13, "Incorrect initial event id! Expected: 0 Got: 13\n"},
};

// With field k and every field after it in check order wrong, only field k is
// reported: linkdisabled and linkstart are compared before promiscuous, which
// the record holds first.
TEST(InitialConfigCheck, OnlyTheFirstWrongFieldInCheckOrderIsReported) {
  // Rows before first keep their opened values, so the check has to get past them. With first = 3,
  // linkdisabled is 5, linkstart 6, promiscuous 7 and so on, and the only line expected ends in
  // Got: 5; a check that compared promiscuous earlier would print Got: 7.
  for (std::size_t first = 0; first < std::size(kInCheckOrder); ++first) {
    spw_config cnf = config_after_open();
    for (std::size_t k = first; k < std::size(kInCheckOrder); ++k) {
      cnf.*kInCheckOrder[k].field = kInCheckOrder[k].wrong;
    }
    expect_fails(cnf, kInCheckOrder[first].line, kInCheckOrder[first].line);
  }
}

}  // namespace
