// How fast and how lightly duolink runs as a deliverable, as a process with its
// console to /dev/null. Under --clock=virtual: the board seconds that pass per
// second of host time over a long run, median of several runs, beside the median
// of as many runs that boot and stop at board time 0, which the long run's figure
// is also given less of. Under --clock=real: the host CPU time that a board second
// of the running link test costs, the board sleeping between packets, taken as the
// difference between a long and a short run so that boot and exit cancel out;
// median over a few such pairs. The real-clock runs all go side by side, since each
// mostly sleeps and only its own CPU time counts.
//
// Usage: duolink_bench [VIRTUAL_SECONDS [REAL_LONG_SECONDS REAL_SHORT_SECONDS]]
// (default 100000, 40 and 20).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kVirtualRuns = 5;
constexpr int kRealPairs = 3;

struct ChildCost final {
  double wall_seconds = 0;
  double cpu_seconds = 0;  // user and system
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

// The board option, in plain decimals (the board takes no exponent).
std::string stop_at(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "--stop-at=%.6f", seconds);
  std::string option = text;
  option.erase(option.find_last_not_of('0') + 1);
  if (option.back() == '.') {
    option.pop_back();
  }
  return option;
}

// Starts duolink with `clock` and `stop` (under the emulator in a cross build),
// its standard input, console and kernel messages on /dev/null.
pid_t start_duolink(const char* clock, double stop) {
  std::vector<std::string> command;
  const std::string emulator = DUOLINK_EMULATOR;
  if (!emulator.empty()) {
    command.push_back(emulator);
  }
  command.push_back(std::string(DUOLINK_BIN_DIR) + "/duolink");
  command.push_back(std::string("--clock=") + clock);
  command.push_back(stop_at(stop));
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
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail("cannot start " + command.front());
  }
  return pid;
}

// Waits for any one of the children started and returns its pid with its CPU time;
// a child that does not exit with 0 ends the benchmark.
std::pair<pid_t, double> wait_for_child() {
  int status = 0;
  rusage usage{};
  pid_t pid = 0;
  while ((pid = wait4(-1, &status, 0, &usage)) < 0) {
    if (errno != EINTR) {
      fail("wait4");
    }
  }
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (exit_status != 0) {
    std::fprintf(stderr, "duolink_bench: duolink exited with status %d\n", exit_status);
    std::exit(1);
  }
  return {pid, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

// Runs duolink alone and measures it.
ChildCost run_duolink(const char* clock, double stop) {
  const double start = monotonic_seconds();
  start_duolink(clock, stop);
  const double cpu = wait_for_child().second;
  return {monotonic_seconds() - start, cpu};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string list(const std::vector<double>& values, double scale, const char* format) {
  std::string text;
  for (double value : values) {
    char item[32];
    std::snprintf(item, sizeof item, format, value * scale);
    text += text.empty() ? item : std::string(" ") + item;
  }
  return text;
}

double parse_seconds(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || value <= 0) {
    std::fprintf(stderr,
                 "usage: duolink_bench [VIRTUAL_SECONDS [REAL_LONG_SECONDS REAL_SHORT_SECONDS]]\n");
    std::exit(2);
  }
  return value;
}

void measure_virtual(double seconds) {
  std::vector<double> boot;
  std::vector<double> run;
  // Boot runs and long runs alternate, so that a slow spell of the host weighs on both.
  for (int i = 0; i < kVirtualRuns; ++i) {
    boot.push_back(run_duolink("virtual", 0).wall_seconds);
    run.push_back(run_duolink("virtual", seconds).wall_seconds);
  }
  const double boot_median = median(boot);
  const double run_median = median(run);
  std::printf("duolink --clock=virtual, console to /dev/null, median of %d runs each\n",
              kVirtualRuns);
  std::printf("  %s: %.3f s of host time (runs: %s)\n", stop_at(seconds).c_str(), run_median,
              list(run, 1, "%.3f").c_str());
  std::printf("  --stop-at=0, boot and stop: %.4f s of host time (runs: %s)\n", boot_median,
              list(boot, 1, "%.4f").c_str());
  std::printf("  %.0f board seconds per host second\n", seconds / run_median);
  if (run_median > boot_median) {
    std::printf("  %.0f board seconds per host second less the boot\n",
                seconds / (run_median - boot_median));
  }
}

void measure_real(double long_seconds, double short_seconds) {
  std::map<pid_t, std::pair<int, bool>> children;  // pair index, long run or not
  for (int i = 0; i < kRealPairs; ++i) {
    children[start_duolink("real", long_seconds)] = {i, true};
    children[start_duolink("real", short_seconds)] = {i, false};
  }
  std::vector<double> long_cpu(kRealPairs);
  std::vector<double> short_cpu(kRealPairs);
  for (std::size_t left = children.size(); left > 0; --left) {
    const auto [pid, cpu] = wait_for_child();
    const auto [pair, is_long] = children.at(pid);
    (is_long ? long_cpu : short_cpu)[static_cast<std::size_t>(pair)] = cpu;
  }
  std::vector<double> per_board_second;
  for (int i = 0; i < kRealPairs; ++i) {
    per_board_second.push_back(
        (long_cpu[static_cast<std::size_t>(i)] - short_cpu[static_cast<std::size_t>(i)]) /
        (long_seconds - short_seconds));
  }
  const double cost = median(per_board_second);
  std::printf("duolink --clock=real, console to /dev/null, %d pairs of runs side by side\n",
              kRealPairs);
  std::printf("  %s: CPU time %s ms; %s: %s ms\n", stop_at(long_seconds).c_str(),
              list(long_cpu, 1e3, "%.2f").c_str(), stop_at(short_seconds).c_str(),
              list(short_cpu, 1e3, "%.2f").c_str());
  std::printf("  host CPU time per board second, difference of each pair: %s ms\n",
              list(per_board_second, 1e3, "%.3f").c_str());
  std::printf(
      "  median: %.3f ms of CPU time per board second, %.2f ms per board minute, "
      "%.4f %% of one host CPU\n",
      cost * 1e3, cost * 60e3, cost * 100);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1 && argc != 2 && argc != 4) {
    parse_seconds("");
  }
  const double virtual_seconds = argc > 1 ? parse_seconds(argv[1]) : 100'000;
  const double long_seconds = argc > 3 ? parse_seconds(argv[2]) : 40;
  const double short_seconds = argc > 3 ? parse_seconds(argv[3]) : 20;
  if (long_seconds <= short_seconds) {
    std::fprintf(stderr, "duolink_bench: the long real run must be longer than the short one\n");
    return 2;
  }
  measure_virtual(virtual_seconds);
  measure_real(long_seconds, short_seconds);
  return 0;
}
