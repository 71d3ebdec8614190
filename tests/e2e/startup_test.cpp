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
    for (const char* option : {"--clock=", "--stop-at=", "--uart-baud=", "--fail=",
                               "--spw-controllers=", "--cable=", "--help"}) {
      EXPECT_NE(std::string::npos, result.out.find(option)) << option << "\n" << result.out;
    }
    // The board does not boot.
    EXPECT_EQ(std::string::npos, result.out.find(kBanner));
  }
}

// Each deliverable's help says which side of the link test it runs, on which
// controller, and names no side that it lacks.
TEST(BoardCommandLine, HelpSaysWhichSideTheDeliverableRuns) {
  const struct {
    const char* program;
    const char* runs;
    const char* lacks;
  } cases[] = {
      {"duolink", "Runs both sides of the SpaceWire link test on one board", nullptr},
      {"duolink-tx", "Runs the transmit side of the SpaceWire link test", "receive side of"},
      {"duolink-rx", "Runs the receive side of the SpaceWire link test", "transmit side of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto result = run_deliverable(c.program, {"--help"});
    EXPECT_EQ(0u, result.out.find(std::string("Usage: ") + c.program + " [OPTION]...\n" + c.runs))
        << result.out;
    if (c.lacks != nullptr) {
      EXPECT_EQ(std::string::npos, result.out.find(c.lacks)) << result.out;
    }
  }
}

// `text` with each run of blanks and line ends made one blank, as the help reads
// wherever its lines are broken.
std::string single_spaced(const std::string& text) {
  std::string result;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space) {
      result += c;
    } else if (!result.empty() && result.back() != ' ') {
      result += ' ';
    }
  }
  return result;
}

// --fail=ioctl:REQUEST takes the link requests that the application makes; the
// help lists each with its number and its name, and the latest --stop-at.
TEST(BoardCommandLine, HelpListsTheLinkRequestsAndTheLatestStop) {
  const char* const lines[] = {
      "\n   1  SPACEWIRE_IOCTRL_SET_NODEADDR ",    "\n   2  SPACEWIRE_IOCTRL_SET_RXBLOCK ",
      "\n   5  SPACEWIRE_IOCTRL_SET_CLKDIV ",      "\n  14  SPACEWIRE_IOCTRL_SET_TXBLOCK ",
      "\n  23  SPACEWIRE_IOCTRL_GET_LINK_STATUS ", "\n  25  SPACEWIRE_IOCTRL_GET_CONFIG ",
      "\n  64  SPACEWIRE_IOCTRL_START ",           "\n  65  SPACEWIRE_IOCTRL_STOP ",
  };
  for (const char* program : kDeliverables) {
    SCOPED_TRACE(program);
    const auto result = run_deliverable(program, {"--help"});
    for (const char* line : lines) {
      EXPECT_NE(std::string::npos, result.out.find(line)) << line << "\n" << result.out;
    }
    EXPECT_NE(std::string::npos, single_spaced(result.out).find("at most 1000000000 seconds"))
        << result.out;
  }
}

// Help that cannot be written is a failed host call: a message on standard error
// that names it, and the fatal status, not 0 with the text lost.
TEST(BoardCommandLine, HelpThatCannotBeWrittenFailsWithTheFatalStatus) {
  const struct {
    board::testing::StandardOutput output;
    const char* reason;
  } cases[] = {
      {board::testing::StandardOutput::full_device, "No space left on device"},
      {board::testing::StandardOutput::closed, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    board::testing::ProcessOptions options;
    options.standard_output = c.output;
    for (const char* program : kDeliverables) {
      SCOPED_TRACE(std::string(program) + ": " + c.reason);
      const auto result = run_deliverable(program, {"--help"}, options);
      EXPECT_EQ(kFatalExitStatus, result.exit_status);
      EXPECT_EQ(
          std::string(program) + ": cannot write the help to standard output: " + c.reason + "\n",
          result.err);
    }
  }
}

TEST(BoardCommandLine, AUsageErrorExitsTwoWithAPointerToHelp) {
  const char* const kListenTakes =
      "--cable=listen takes [HOST:]PORT, PORT 0 to 65535 (0: any free port), an IPv6 HOST in "
      "brackets";
  const char* const kConnectTakes =
      "--cable=connect takes [HOST:]PORT, PORT 1 to 65535, an IPv6 HOST in brackets";
  const char* const kOneBoard =
      "this board's two controllers are cabled to each other; --cable=listen and --cable=connect "
      "are for duolink-tx and duolink-rx";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    // The message before the pointer to help, where a row names it.
    const char* message = nullptr;
  } cases[] = {
      {"duolink", {"--no-such-option"}},
      {"duolink", {"stray"}},
      {"duolink", {"--clock"}},
      {"duolink", {"--clock=fast"}},
      {"duolink", {"--stop-at=soon"}},
      {"duolink", {"--stop-at=-1"}},
      {"duolink", {"--stop-at=1."}},
      {"duolink", {"--stop-at=.5"}},
      {"duolink", {"--stop-at=1.5.2"}},
      {"duolink", {"--stop-at=1.0000000001"}},          // finer than a nanosecond
      {"duolink", {"--stop-at=1000000000.000000001"}},  // later than the latest stop
      {"duolink", {"--stop-at=1000000001"}},
      {"duolink", {"--stop-at=18446744073709551616"}},  // more than 64 bits
      {"duolink", {"--uart-baud=0"}},
      {"duolink", {"--uart-baud=fast"}},
      {"duolink", {"--fail=task_create"}},
      {"duolink", {"--fail=task_create@0"}},
      {"duolink", {"--fail=task_create@x"}},
      {"duolink", {"--fail=no_such_point@1"}},
      {"duolink", {"--fail=ioctl:26@1"}},  // no request of the application
      {"duolink", {"--fail=ioctl:@1"}},
      {"duolink", {"--help=1"}},
      {"duolink", {"--help="}},
      {"duolink", {"--clock=virtual", "--stop-at=1", "--bogus"}},
      // The cable to another board, as its users write it.
      {"duolink-rx", {"--cable=listen:"}, kListenTakes},
      {"duolink-rx", {"--cable=listen:70000"}, kListenTakes},
      {"duolink-rx", {"--cable=listen:x"}, kListenTakes},
      {"duolink-rx", {"--cable=listen:::1:0"}, kListenTakes},        // IPv6 without brackets
      {"duolink-tx", {"--cable=connect:127.0.0.1"}, kConnectTakes},  // no port
      {"duolink-tx", {"--cable=connect:127.0.0.1:0"}, kConnectTakes},
      {"duolink-tx", {"--cable=connect:[::1"}, kConnectTakes},
      {"duolink-tx", {"--cable=connect:[::1]:"}, kConnectTakes},
      {"duolink-tx", {"--cable=connect:::1:47100"}, kConnectTakes},  // IPv6 without brackets
      // duolink's controllers are cabled to each other, not to another board.
      {"duolink", {"--cable=listen:0"}, kOneBoard},
      {"duolink", {"--cable=connect:127.0.0.1:47100"}, kOneBoard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments.back());
    // The parser stops at the first faulty option; these, after it, end at once a
    // run that a parser taking the fault would start (one cabled to another board
    // would wait for its peer instead, until the runner's time-out ends it).
    std::vector<std::string> bounded = c.arguments;
    bounded.insert(bounded.end(), {"--clock=virtual", "--stop-at=0.001"});
    const auto result = run_deliverable(c.program, bounded);
    EXPECT_EQ(2, result.exit_status);
    EXPECT_EQ("", result.out);
    const std::string pointer = "Try --help\n";
    EXPECT_TRUE(result.err.size() > pointer.size() &&
                result.err.compare(result.err.size() - pointer.size(), pointer.size(), pointer) ==
                    0)
        << result.err;
    if (c.message != nullptr) {
      EXPECT_EQ(std::string(c.program) + ": " + c.message + "\n" + pointer, result.err);
    }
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
      {"--stop-at=1000000000", kFatalExitStatus},  // the latest stop there is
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
