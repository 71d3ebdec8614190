// Runs a deliverable as a user would: a separate process with arguments, its
// standard output and standard error captured, and its exit status. In a cross
// build the deliverable runs under the build's emulator.
#pragma once

#include <string>
#include <vector>

namespace board::testing {

struct ProcessResult {
  int exit_status = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Where the deliverable's standard output goes: a pipe that the runner reads into
// ProcessResult::out, a device that is always full (/dev/full), or nowhere at all
// (the descriptor closed). Only with a pipe does `out` receive anything.
enum class StandardOutput { pipe, full_device, closed };

// `program` is a deliverable's name: duolink, duolink-tx or duolink-rx.
ProcessResult run_deliverable(const std::string& program, const std::vector<std::string>& arguments,
                              StandardOutput output = StandardOutput::pipe);

}  // namespace board::testing
