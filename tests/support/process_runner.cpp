// Deliverable runner (see process_runner.h).
#include "process_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace board::testing {

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// Whether the process has ended, leaving it to be waited for.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  check(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0, "waitid");
  return info.si_pid == pid;
}

using Clock = std::chrono::steady_clock;

// The time left until `deadline`, none once it has passed.
std::chrono::milliseconds time_left(Clock::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

// A slow reader: nothing is read until the pipe holds all it can, so that the
// writer finds it full, or until the writer has ended (or the time-out passed).
void wait_until_full(int fd, pid_t pid, Clock::time_point deadline) {
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  check(capacity > 0, "F_GETPIPE_SZ");
  for (;;) {
    int queued = 0;
    check(ioctl(fd, FIONREAD, &queued) == 0, "FIONREAD");
    if (queued >= capacity || has_ended(pid) || time_left(deadline).count() == 0) {
      return;
    }
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

// The command line that runs `program` as a user runs it, under the build's
// emulator in a cross build.
std::vector<std::string> deliverable_command(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             DefaultCable cable) {
  std::vector<std::string> command;
  const std::string emulator = DUOLINK_EMULATOR;
  if (!emulator.empty()) {
    command.push_back(emulator);
  }
  command.push_back(std::string(DUOLINK_BIN_DIR) + "/" + program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The single-sided deliverables reach out to a peer board unless told otherwise:
  // a test that lays no cable runs them unplugged, so that no two tests meet.
  const bool single_sided = program == "duolink-tx" || program == "duolink-rx";
  const bool cable_given = std::any_of(arguments.begin(), arguments.end(),
                                       [](const auto& a) { return a.rfind("--cable", 0) == 0; });
  if (single_sided && !cable_given && cable == DefaultCable::unplugged) {
    command.push_back("--cable=none");
  }
  return command;
}

// posix_spawn's view of `command`, which must outlive it.
std::vector<char*> argv_of(std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (std::string& part : command) {
    argv.push_back(part.data());
  }
  argv.push_back(nullptr);
  return argv;
}

void init_signal_attributes(posix_spawnattr_t* attributes) {
  // The signals the board handles start at their defaults and unblocked, whatever
  // the test runner has made of them.
  posix_spawnattr_init(attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) {
    sigaddset(&defaults, signal);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  posix_spawnattr_setsigmask(attributes, &none);
  posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Waits for the process to end: its exit status, or 128 + the signal's number.
int wait_for_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    check(errno == EINTR, "waitpid");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the process has ended (leaving it to be waited for) or `deadline`
// has passed; returns whether it has ended. A process may go on a while after its
// outputs have ended.
bool wait_until_ended(pid_t pid, Clock::time_point deadline) {
  while (!has_ended(pid)) {
    if (time_left(deadline).count() == 0) {
      return false;
    }
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

// Kills a process that has outlived its time-out, waits for it and fails the test.
int give_up_on(pid_t pid, std::chrono::milliseconds time_out, const std::string& err) {
  kill(pid, SIGKILL);
  wait_for_status(pid);
  ADD_FAILURE() << "process " << pid << " had not ended " << time_out.count()
                << " ms after the wait for it began, and was killed; its standard error:\n"
                << err;
  return timed_out;
}

}  // namespace

ProcessResult run_deliverable(const std::string& program, const std::vector<std::string>& arguments,
                              const ProcessOptions& options) {
  const Clock::time_point deadline = Clock::now() + options.time_out;
  std::vector<std::string> command =
      deliverable_command(program, arguments, DefaultCable::unplugged);
  std::vector<char*> argv = argv_of(command);

  int out_pipe[2];
  int err_pipe[2];
  check(pipe(out_pipe) == 0 && pipe(err_pipe) == 0, "pipe");
  if (options.slow_non_blocking_output) {
    // One page, so that a short run fills it; the flag is the open pipe's, which
    // the process shares.
    check(fcntl(out_pipe[1], F_SETPIPE_SZ, 4096) > 0, "F_SETPIPE_SZ");
    check(fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK) == 0, "F_SETFL");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  switch (options.standard_output) {
    case StandardOutput::pipe:
      posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
      break;
    case StandardOutput::full_device:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case StandardOutput::closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, options.error_into_output ? out_pipe[1] : err_pipe[1],
                                   2);
  for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  posix_spawnattr_t attributes;
  init_signal_attributes(&attributes);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error("cannot start " + command.front());
  }

  if (options.slow_non_blocking_output) {
    wait_until_full(out_pipe[0], pid, deadline);
  }
  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    const int ready = poll(fds, 2, static_cast<int>(time_left(deadline).count()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("poll failed");
    }
    if (ready == 0) {
      break;  // the time-out has passed
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        bool keep_reading = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
          if (i == 0 && options.on_output) {
            keep_reading = options.on_output(result.out, pid);
          }
        }
        if (!keep_reading) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) {
      close(fd.fd);
    }
  }
  result.exit_status = wait_until_ended(pid, deadline)
                           ? wait_for_status(pid)
                           : give_up_on(pid, options.time_out, result.err);
  return result;
}

BackgroundDeliverable::BackgroundDeliverable(const std::string& program,
                                             const std::vector<std::string>& arguments,
                                             DefaultCable cable) {
  std::vector<std::string> command = deliverable_command(program, arguments, cable);
  std::vector<char*> argv = argv_of(command);

  // Close-on-exec, so that a deliverable started later holds no end of these.
  int out_pipe[2];
  int err_pipe[2];
  check(pipe2(out_pipe, O_CLOEXEC) == 0 && pipe2(err_pipe, O_CLOEXEC) == 0, "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attributes;
  init_signal_attributes(&attributes);
  const int rc = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  if (rc != 0) {
    close(out_fd_);
    close(err_fd_);
    throw std::runtime_error("cannot start " + command.front());
  }
  for (const int fd : {out_fd_, err_fd_}) {
    check(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "F_SETFL");
  }
}

BackgroundDeliverable::~BackgroundDeliverable() {
  if (!waited_for_) {
    kill(pid_, SIGKILL);
    exit_status_ = wait_for_status(pid_);
  }
  for (const int fd : {out_fd_, err_fd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void BackgroundDeliverable::read_outputs(std::chrono::milliseconds time_out) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  int* owners[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&out_, &err_};
  if (poll(fds, 2, static_cast<int>(time_out.count())) < 0) {
    check(errno == EINTR, "poll");
    return;
  }
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
      continue;
    }
    for (;;) {
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        *owners[i] = -1;
      }
      break;
    }
  }
}

bool BackgroundDeliverable::wait_until(const std::function<bool()>& ready,
                                       std::chrono::milliseconds time_out) {
  const Clock::time_point deadline = Clock::now() + time_out;
  for (;;) {
    if (ready()) {
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if ((out_fd_ < 0 && err_fd_ < 0) || left.count() <= 0) {
      return false;
    }
    read_outputs(left);
  }
}

bool BackgroundDeliverable::wait_for_output(std::string_view text, std::size_t from) {
  return wait_until(
      [&] { return out_.size() >= from && out_.find(text, from) != std::string::npos; });
}

bool BackgroundDeliverable::wait_for_error(std::string_view text, std::size_t from) {
  return wait_until(
      [&] { return err_.size() >= from && err_.find(text, from) != std::string::npos; });
}

void BackgroundDeliverable::send_signal(int signal) {
  check(!waited_for_ && kill(pid_, signal) == 0, "kill");
}

int BackgroundDeliverable::wait_for_exit(std::chrono::milliseconds time_out) {
  if (waited_for_) {
    return exit_status_;
  }
  const Clock::time_point deadline = Clock::now() + time_out;
  while ((out_fd_ >= 0 || err_fd_ >= 0) && time_left(deadline).count() > 0) {
    read_outputs(time_left(deadline));
  }
  waited_for_ = true;
  exit_status_ =
      wait_until_ended(pid_, deadline) ? wait_for_status(pid_) : give_up_on(pid_, time_out, err_);
  return exit_status_;
}

}  // namespace board::testing
