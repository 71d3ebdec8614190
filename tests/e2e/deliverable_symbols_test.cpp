// What each deliverable's image holds of the test tasks, as the build's own nm lists
// it: a single-sided deliverable carries no code or data of the side it does not run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The symbols of the transmit side and of the receive side.
const std::set<std::string> kTransmitSide = {"task1", "tx_pkt"};
const std::set<std::string> kReceiveSide = {"task2"};

// The names that nm lists for a deliverable, demangled, with any scope before the last
// "::" removed, so that a static buffer inside a function shows by its own name.
std::set<std::string> symbols_of(const std::string& program) {
  const std::string command =
      std::string(DUOLINK_NM) + " -C " + DUOLINK_BIN_DIR + "/" + program + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return {};
  }
  std::string output;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, n);
  }
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "address type name" for a defined symbol, "type name" for an undefined one.
    std::istringstream fields(line);
    std::string first;
    std::string type;
    fields >> first;
    if (first.size() == 1) {
      type = first;
    } else {
      fields >> type;
    }
    std::string name;
    std::getline(fields >> std::ws, name);
    if (const std::size_t scope = name.rfind("::"); scope != std::string::npos) {
      name = name.substr(scope + 2);
    }
    names.insert(name);
  }
  return names;
}

TEST(DeliverableSymbols, EachDeliverableHoldsOnlyTheTestTasksItRuns) {
  const std::set<std::string> duolink = symbols_of("duolink");
  const std::set<std::string> tx = symbols_of("duolink-tx");
  const std::set<std::string> rx = symbols_of("duolink-rx");

  // The entry points of the tasks each deliverable starts.
  EXPECT_EQ(1u, duolink.count("task1"));
  EXPECT_EQ(1u, duolink.count("task2"));
  EXPECT_EQ(1u, tx.count("task1"));
  EXPECT_EQ(1u, rx.count("task2"));
  // The transmit buffer is a symbol of its own, so that its absence below means something.
  EXPECT_EQ(1u, tx.count("tx_pkt"));

  for (const std::string& symbol : kReceiveSide) {
    EXPECT_EQ(0u, tx.count(symbol)) << symbol << " in duolink-tx";
    EXPECT_EQ(rx.count(symbol), duolink.count(symbol)) << symbol << " in duolink";
  }
  for (const std::string& symbol : kTransmitSide) {
    EXPECT_EQ(0u, rx.count(symbol)) << symbol << " in duolink-rx";
    EXPECT_EQ(tx.count(symbol), duolink.count(symbol)) << symbol << " in duolink";
  }
}

}  // namespace
