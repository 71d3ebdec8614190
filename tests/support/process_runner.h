// Runs a deliverable as a user would: a separate process with arguments, its
// standard output and standard error captured, and its exit status. In a cross
// build the deliverable runs under the build's emulator. The options put the
// process where a user may put it: both outputs on one terminal, behind a reader
// slower than the board or one that goes away, or stopped by a signal. A
// deliverable may also run in the background, beside others, while a test reads
// its outputs as they grow and signals it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace board::testing {

// How long the runner waits for a process before it gives up: long enough for a
// loaded machine and an emulated build, so that only a run that never ends, or
// never brings the text waited for, fails.
inline constexpr std::chrono::seconds default_time_out{120};
// The status of a process that had not ended when the time-out passed, and was
// killed: no exit status or signal gives it. The test has failed with the
// process's standard error.
inline constexpr int timed_out = -2;

struct ProcessResult {
  int exit_status = -1;  // the exit status, 128 + signal number, or timed_out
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
  // A board that waits for ever (one in virtual time whose peer never joins stands
  // still) is killed after this long, and the test fails rather than hang.
  std::chrono::milliseconds time_out = default_time_out;
};

// What a single-sided deliverable's cable is when the arguments name none: the
// unplugged cable, so that no two tests meet, or the deliverable's own default.
enum class DefaultCable { unplugged, deliverables_own };

// `program` is a deliverable's name: duolink, duolink-tx or duolink-rx. duolink-tx
// and duolink-rx run with --cable=none unless `arguments` name a cable.
ProcessResult run_deliverable(const std::string& program, const std::vector<std::string>& arguments,
                              const ProcessOptions& options = {});

// A deliverable started in the background, as run_deliverable starts it (the
// emulator, the unplugged cable unless `cable` says otherwise), with its standard
// output and standard error in pipes that the test reads whenever it waits. A
// process still running when its object goes is killed and waited for.
class BackgroundDeliverable final {
 public:
  BackgroundDeliverable(const std::string& program, const std::vector<std::string>& arguments,
                        DefaultCable cable = DefaultCable::unplugged);
  ~BackgroundDeliverable();
  BackgroundDeliverable(const BackgroundDeliverable&) = delete;
  BackgroundDeliverable& operator=(const BackgroundDeliverable&) = delete;

  // What standard output and standard error had brought at the last read.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Reads the outputs as they grow until `ready` holds, both outputs have ended,
  // or the time-out has passed; returns whether `ready` holds.
  bool wait_until(const std::function<bool()>& ready,
                  std::chrono::milliseconds time_out = default_time_out);
  // Waits until `text` is in standard output (standard error) at or after `from`.
  bool wait_for_output(std::string_view text, std::size_t from = 0);
  bool wait_for_error(std::string_view text, std::size_t from = 0);

  void send_signal(int signal);
  // Reads both outputs to their end and waits for the process: the exit status, or
  // 128 + the signal number that ended it. A process that has not ended within
  // `time_out` is killed, the test fails with its standard error, and the result is
  // `timed_out`: a board that waits for ever fails its test rather than hang it.
  int wait_for_exit(std::chrono::milliseconds time_out = default_time_out);

 private:
  // Reads what the pipes hold, waiting at most `time_out` for something to come.
  void read_outputs(std::chrono::milliseconds time_out);

  pid_t pid_ = -1;
  bool waited_for_ = false;  // the process has been waited for: pid_ names it no longer
  int exit_status_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace board::testing
