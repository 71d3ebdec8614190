// How fast and how lightly duolink runs as a deliverable: the board time that
// passes per second of host time under --clock=virtual, and the host CPU time that
// a minute of board time costs under --clock=real, where the board must sleep
// between packets rather than spin. Each is set beside a baseline from the same
// run: the same process booted and stopped at once, at board time 0.
//
// Usage: duolink_bench [VIRTUAL_SECONDS [REAL_SECONDS]] (default 300 and 10).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildCost {
  double wall_seconds = 0;
  double user_seconds = 0;
  double system_seconds = 0;
  int exit_status = -1;
};

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds_of(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "duolink_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Runs duolink with `arguments`, its console and kernel messages to /dev/null, and
// measures the wall time and the CPU time of the child.
ChildCost run_duolink(const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  const std::string emulator = DUOLINK_EMULATOR;
  if (!emulator.empty()) {
    command.push_back(emulator);
  }
  command.push_back(std::string(DUOLINK_BIN_DIR) + "/duolink");
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& part : command) {
    argv.push_back(part.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildCost cost;
  const double start = monotonic_seconds();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail("cannot start " + command.front());
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      fail("wait4");
    }
  }
  cost.wall_seconds = monotonic_seconds() - start;
  cost.user_seconds = seconds_of(usage.ru_utime);
  cost.system_seconds = seconds_of(usage.ru_stime);
  cost.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (cost.exit_status != 0) {
    std::fprintf(stderr, "duolink_bench: duolink exited with status %d\n", cost.exit_status);
    std::exit(1);
  }
  return cost;
}

double parse_seconds(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || value <= 0) {
    std::fprintf(stderr, "usage: duolink_bench [VIRTUAL_SECONDS [REAL_SECONDS]]\n");
    std::exit(2);
  }
  return value;
}

std::string stop_at(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "--stop-at=%.3f", seconds);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const double virtual_seconds = argc > 1 ? parse_seconds(argv[1]) : 300;
  const double real_seconds = argc > 2 ? parse_seconds(argv[2]) : 10;

  const ChildCost virtual_boot = run_duolink({"--clock=virtual", "--stop-at=0"});
  const ChildCost virtual_run = run_duolink({"--clock=virtual", stop_at(virtual_seconds)});
  std::printf("duolink, --clock=virtual, console to /dev/null\n");
  std::printf("  %.0f s of board time in %.3f s of host time: %.0f board seconds per host second\n",
              virtual_seconds, virtual_run.wall_seconds,
              virtual_seconds / virtual_run.wall_seconds);
  std::printf("  baseline, boot and stop at board time 0: %.3f s of host time\n",
              virtual_boot.wall_seconds);
  const double net_wall = virtual_run.wall_seconds - virtual_boot.wall_seconds;
  if (net_wall > 0) {
    std::printf("  less the baseline: %.0f board seconds per host second\n",
                virtual_seconds / net_wall);
  }

  const ChildCost real_boot = run_duolink({"--clock=real", "--stop-at=0"});
  const ChildCost real_run = run_duolink({"--clock=real", stop_at(real_seconds)});
  const double cpu = real_run.user_seconds + real_run.system_seconds;
  const double boot_cpu = real_boot.user_seconds + real_boot.system_seconds;
  std::printf("duolink, --clock=real, console to /dev/null\n");
  std::printf(
      "  %.1f s of board time (%.3f s of host time) used %.2f ms of CPU time "
      "(user %.2f ms, system %.2f ms)\n",
      real_seconds, real_run.wall_seconds, cpu * 1e3, real_run.user_seconds * 1e3,
      real_run.system_seconds * 1e3);
  std::printf("  %.2f ms of CPU time per minute of board time, %.3f %% of one host CPU\n",
              cpu * 60 / real_seconds * 1e3, cpu / real_run.wall_seconds * 100);
  std::printf("  baseline, boot and stop at board time 0: %.2f ms of CPU time\n", boot_cpu * 1e3);
  std::printf("  less the baseline: %.2f ms of CPU time per minute of board time\n",
              (cpu - boot_cpu) * 60 / real_seconds * 1e3);
  return 0;
}
