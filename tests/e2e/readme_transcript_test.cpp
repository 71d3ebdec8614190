// The annotated run in the README against a run of duolink: the README's command,
// run as it says, prints exactly the blocks of console lines that the README shows,
// in its order, from the first line of the run to the last, so that a reader sees
// what duolink prints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using board::testing::run_deliverable;

struct AnnotatedRun {
  std::vector<std::string> options;  // the board options of the README's command
  std::vector<std::string> blocks;   // console lines, each with its line end
};

std::string read_readme() {
  std::ifstream file(DUOLINK_README);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The section "Reading a run": the options of its scripts/run-duolink command and
// its blocks of console lines (```text).
AnnotatedRun annotated_run(const std::string& readme) {
  AnnotatedRun run;
  const std::size_t begin = readme.find("\n## Reading a run\n");
  if (begin == std::string::npos) {
    return run;
  }
  const std::string section = readme.substr(begin, readme.find("\n## ", begin + 1) - begin);
  const std::string command = "```sh\nscripts/run-duolink ";
  const std::size_t options = section.find(command);
  if (options != std::string::npos) {
    const std::size_t from = options + command.size();
    std::istringstream words(section.substr(from, section.find('\n', from) - from));
    for (std::string word; words >> word;) {
      run.options.push_back(word);
    }
  }
  const std::string open = "```text\n";
  const std::string close = "\n```\n";
  for (std::size_t at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
    const std::size_t body = at + open.size();
    const std::size_t end = section.find(close, body);
    if (end == std::string::npos) {
      break;
    }
    run.blocks.push_back(section.substr(body, end + 1 - body));
    at = end + close.size();
  }
  return run;
}

TEST(ReadmeTranscript, TheAnnotatedRunIsWhatDuolinkPrints) {
  const AnnotatedRun run = annotated_run(read_readme());
  ASSERT_FALSE(run.options.empty()) << "no scripts/run-duolink command in " << DUOLINK_README;
  ASSERT_FALSE(run.blocks.empty()) << "no console lines in " << DUOLINK_README;
  const auto result = run_deliverable("duolink", run.options);
  EXPECT_EQ(0, result.exit_status) << result.err;
  // Each block begins a line, after the block before it; the first opens the run
  // and the last ends it.
  std::size_t from = 0;
  for (const std::string& block : run.blocks) {
    std::size_t at = result.out.find(block, from);
    while (at != std::string::npos && at > 0 && result.out[at - 1] != '\n') {
      at = result.out.find(block, at + 1);
    }
    if (at == std::string::npos) {
      ADD_FAILURE() << "not in the run after the block before it:\n"
                    << block << "\nthe run:\n"
                    << result.out;
      return;
    }
    EXPECT_TRUE(from > 0 || at == 0) << "the run does not begin with:\n" << block;
    from = at + block.size();
  }
  EXPECT_EQ(result.out.size(), from) << "the run goes on after the last block:\n"
                                     << result.out.substr(from);
}

}  // namespace
