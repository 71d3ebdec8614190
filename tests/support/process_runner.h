// Runs a deliverable as a user would: a separate process with arguments, its
// standard output and standard error captured, and its exit status. In a cross
// build the deliverable runs under the build's emulator. The options put the
// process where a user may put it: both outputs on one terminal, behind a reader
// slower than the board or one that goes away, or stopped by a signal.
#pragma once

#include <functional>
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

struct ProcessOptions {
  StandardOutput standard_output = StandardOutput::pipe;
  // Standard error goes into standard output's pipe, as both go to one terminal.
  bool error_into_output = false;
  // Standard output is a non-blocking pipe of one page that is first read once it
  // is full (or the process has ended): a reader slower than the board.
  bool slow_non_blocking_output = false;
  // Called each time standard output has brought more, with all of it so far and
  // the process's id (to send it a signal). Returning false closes the reading end
  // of standard output's pipe: the reader goes away.
  std::function<bool(const std::string& out, int pid)> on_output;
};

// `program` is a deliverable's name: duolink, duolink-tx or duolink-rx. duolink-tx
// and duolink-rx run with --cable=none unless `arguments` name a cable.
ProcessResult run_deliverable(const std::string& program, const std::vector<std::string>& arguments,
                              const ProcessOptions& options = {});

}  // namespace board::testing
