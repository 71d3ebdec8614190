// Start-up of the three deliverables, run as processes: the banner, the assertion
// report of a failed task directive in Init, a repeatable run in virtual time, and
// the board's command line.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

const char kBanner[] = "******** Starting RTEMS Spacewire test 2 ********\n";
const char* const kDeliverables[] = {"duolink", "duolink-tx", "duolink-rx"};
// The fatal status the board's process exits with, as documented for its users.
constexpr int kFatalExitStatus = 3;

TEST(Startup, EveryDeliverablePrintsTheBannerFirst) {
  for (const char* program : kDeliverables) {
    const auto result = run_deliverable(program, {"--clock=virtual", "--stop-at=2"});
    EXPECT_EQ(0, result.exit_status) << program << result.err;
    EXPECT_EQ(0u, result.out.rfind(kBanner, 0)) << program << ": " << result.out;
  }
}

// The line number that an assertion report of Init names, when `text` is exactly
// that report; -1 for any other text.
int assertion_report_line(const std::string& text) {
  const std::string before =
      R"(assertion "status == RTEMS_SUCCESSFUL" failed: file "duolink", line )";
  const std::string after = ", function: Init\n";
  if (text.size() <= before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
      text.compare(text.size() - after.size(), after.size(), after) != 0) {
    return -1;
  }
  const std::string digits = text.substr(before.size(), text.size() - before.size() - after.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(digits);
}

// A failed task directive in Init stops the board with the assertion report before
// any test task has run: Init is not preemptible, so nothing but the banner is
// printed. Returns the line number that the report names.
int expect_assertion_report(const char* program, const std::string& fail) {
  SCOPED_TRACE(std::string(program) + " " + fail);
  const auto result = run_deliverable(program, {"--clock=virtual", "--stop-at=5", fail});
  EXPECT_EQ(kBanner, result.out);
  const int line = assertion_report_line(result.err);
  EXPECT_LT(0, line) << result.err;
  EXPECT_EQ(kFatalExitStatus, result.exit_status);
  return line;
}

TEST(Startup, AFailedTaskDirectiveInInitEndsTheRunWithTheAssertionReport) {
  const struct {
    const char* fail;
    const char* assertion;  // which assertion of Init reports it
    std::vector<const char*> programs;
  } cases[] = {
      {"--fail=task_create@1", "create SEND", {"duolink", "duolink-tx", "duolink-rx"}},
      {"--fail=task_create@2", "create RECV", {"duolink", "duolink-tx", "duolink-rx"}},
      // duolink-tx starts only SEND and duolink-rx only RECV: their first start.
      {"--fail=task_start@1", "start", {"duolink", "duolink-tx", "duolink-rx"}},
      // In duolink, RECV's start fails after SEND's: SEND is ready and has not run.
      {"--fail=task_start@2", "start", {"duolink"}},
      {"--fail=task_delete@1", "delete", {"duolink", "duolink-tx", "duolink-rx"}},
  };
  std::map<std::string, std::vector<int>> lines;  // by assertion
  for (const auto& c : cases) {
    for (const char* program : c.programs) {
      lines[c.assertion].push_back(expect_assertion_report(program, c.fail));
    }
  }
  // One source: each assertion is on the same line in every deliverable.
  for (const auto& [assertion, numbers] : lines) {
    for (const int line : numbers) {
      EXPECT_EQ(numbers.front(), line) << assertion;
    }
  }
  // The report tells the directive that failed by its line.
  std::set<int> distinct;
  for (const auto& [assertion, numbers] : lines) {
    EXPECT_LT(0, numbers.front()) << assertion;
    distinct.insert(numbers.front());
  }
  EXPECT_EQ(lines.size(), distinct.size());
}

TEST(Startup, ASingleSidedDeliverableMakesOnlyOneStart) {
  for (const char* program : {"duolink-tx", "duolink-rx"}) {
    SCOPED_TRACE(program);
    const auto result =
        run_deliverable(program, {"--clock=virtual", "--stop-at=2", "--fail=task_start@2"});
    EXPECT_EQ(0, result.exit_status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0u, result.out.rfind(kBanner, 0)) << result.out;
  }
}

TEST(Startup, TwoRunsInVirtualTimePrintTheSameBytes) {
  for (const char* program : kDeliverables) {
    SCOPED_TRACE(program);
    const auto first = run_deliverable(program, {"--clock=virtual", "--stop-at=5"});
    const auto second = run_deliverable(program, {"--clock=virtual", "--stop-at=5"});
    EXPECT_EQ(0u, first.out.rfind(kBanner, 0)) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, second.err);
    EXPECT_EQ(first.exit_status, second.exit_status);
  }
}

// ---- the board's command line -----------------------------------------------------

TEST(BoardCommandLine, HelpGoesToStandardOutputAndExitsZero) {
  for (const char* program : kDeliverables) {
    SCOPED_TRACE(program);
    const auto result = run_deliverable(program, {"--help"});
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ("", result.err);
    for (const char* option : {"--clock=", "--stop-at=", "--uart-baud=", "--fail=", "--help"}) {
      EXPECT_NE(std::string::npos, result.out.find(option)) << option << "\n" << result.out;
    }
    // The board does not boot.
    EXPECT_EQ(std::string::npos, result.out.find(kBanner));
  }
}

TEST(BoardCommandLine, AUsageErrorExitsTwoWithAPointerToHelp) {
  const std::vector<std::string> cases[] = {
      {"--no-such-option"},
      {"stray"},
      {"--clock"},
      {"--clock=fast"},
      {"--stop-at=soon"},
      {"--stop-at=-1"},
      {"--stop-at=1."},
      {"--stop-at=.5"},
      {"--stop-at=1.5.2"},
      {"--stop-at=1.0000000001"},  // finer than a nanosecond
      {"--uart-baud=0"},
      {"--uart-baud=fast"},
      {"--fail=task_create"},
      {"--fail=task_create@0"},
      {"--fail=task_create@x"},
      {"--fail=no_such_point@1"},
      {"--clock=virtual", "--stop-at=1", "--bogus"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    const auto result = run_deliverable("duolink", arguments);
    EXPECT_EQ(2, result.exit_status);
    EXPECT_EQ("", result.out);
    const std::string pointer = "Try --help\n";
    EXPECT_TRUE(result.err.size() > pointer.size() &&
                result.err.compare(result.err.size() - pointer.size(), pointer.size(), pointer) ==
                    0)
        << result.err;
  }
}

// At 1200 baud the banner's 50 characters keep the console busy until about 417 ms of
// board time; Init's next directive, the first that can stop the board, comes after that.
// A stop before then ends the run with status 0 before Init has failed to delete
// itself; a stop after it comes too late.
TEST(BoardCommandLine, StopAtTakesDecimalSeconds) {
  const struct {
    const char* stop_at;
    int exit_status;
  } cases[] = {
      {"--stop-at=0.4", 0},
      {"--stop-at=0.399999999", 0},
      {"--stop-at=0.45", kFatalExitStatus},
      {"--stop-at=0.5", kFatalExitStatus},
      {"--stop-at=1", kFatalExitStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_at);
    const auto result = run_deliverable(
        "duolink", {"--clock=virtual", "--uart-baud=1200", "--fail=task_delete@1", c.stop_at});
    EXPECT_EQ(c.exit_status, result.exit_status) << result.err;
    EXPECT_EQ(kBanner, result.out);
    EXPECT_EQ(c.exit_status == 0, result.err.empty()) << result.err;
  }
}

}  // namespace
