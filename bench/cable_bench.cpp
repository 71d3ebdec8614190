// How fast the cable between two board processes carries packets, and what two
// joined boards cost the host, each beside a baseline measured in the same run.
//
// Packets: a receiving board (listening, "/dev/vlink1") and a transmitting board
// (connecting, "/dev/vlink0"), each a child process of this program, in virtual
// time, both links at clock divisor 0; the writer sends N packets of one size, the
// reader checks each one and sends one packet back at the end. The reader times
// its board's run from its link's start to the last packet in host time. Beside
// it, the same payloads between two bare processes over a TCP loopback socket:
// streamed, and with a one-byte acknowledgement of each packet. Bytes are those
// delivered, without the destination address.
//
// Two boards: duolink-rx and duolink-tx joined in virtual time, --stop-at=S: board
// seconds per host second, and, run again through a relay in this process that
// decodes the frames in each direction, the frames that crossed per board second,
// the promises (the lock-step's synchronisation messages) among them. Beside it,
// the round trip of one byte over a loopback socket between two processes.
//
// Each figure is the median of a few runs. Usage: cable_bench [BOARD_SECONDS]
// (default 2000).
#include <arpa/inet.h>
#include <bsp/spacewire.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "cable/wire_format.h"
#include "target/target_api.h"
#include "test_board.h"

extern char** environ;

namespace {

constexpr int kRuns = 3;
constexpr std::uint8_t kAddress = 254;  // a controller's node address after open

// The packet sizes (address included) and how many of each cross the cable in a
// run: about as long a run for each.
struct Size {
  std::size_t bytes;
  std::uint32_t cable_packets;
};
constexpr Size kSizes[] = {{14, 4000}, {64, 3000}, {256, 1000}, {1024, 250}};
// The bare sockets move many more in a run of similar length.
constexpr std::uint32_t kStreamPackets = 200000;
constexpr std::uint32_t kAcknowledgedPackets = 20000;
constexpr int kRoundTrips = 20000;

// The processes this program has started and not yet waited for. An error exit
// kills and waits for them first: a board left behind would wait for its peer for
// ever, its board time standing still, and hold its port.
std::vector<pid_t> running_children;

void note_started(pid_t pid) { running_children.push_back(pid); }

// In a child process just forked: the parent's children are not its own.
void forget_parents_children() { running_children.clear(); }

pid_t reap(pid_t pid, int& status) {
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  running_children.erase(std::remove(running_children.begin(), running_children.end(), pid),
                         running_children.end());
  return ended;
}

[[noreturn]] void quit() {
  while (!running_children.empty()) {
    const pid_t pid = running_children.back();
    kill(pid, SIGKILL);
    int status = 0;
    reap(pid, status);
  }
  std::exit(1);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "cable_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  quit();
}

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Packet `sequence` of `bytes` bytes: the address, then bytes of the sequence number.
void fill_packet(std::vector<std::uint8_t>& packet, std::uint32_t sequence, std::size_t bytes) {
  packet.resize(bytes);
  packet[0] = kAddress;
  for (std::size_t i = 1; i < bytes; ++i) {
    packet[i] = static_cast<std::uint8_t>(sequence * 31 + i * 7);
  }
}
// Whether `data` is packet `sequence` less its address.
bool intact(const std::uint8_t* data, std::size_t length, std::uint32_t sequence,
            std::size_t bytes) {
  if (length != bytes - 1) {
    return false;
  }
  for (std::size_t i = 1; i < bytes; ++i) {
    if (data[i - 1] != static_cast<std::uint8_t>(sequence * 31 + i * 7)) {
      return false;
    }
  }
  return true;
}

void wait_for(pid_t pid, const char* what) {
  int status = 0;
  if (reap(pid, status) < 0) {
    fail("waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cable_bench: the %s failed (status %d)\n", what, status);
    quit();
  }
}

bool read_exactly(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = read(fd, bytes, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- loopback sockets --------------------------------------------------------------------

int loopback_listener(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("listen on the loopback");
  }
  port = ntohs(address.sin_port);
  return fd;
}

void no_delay(int fd) {
  const int on = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    fail("TCP_NODELAY");
  }
}

int loopback_connect(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    fail("connect on the loopback");
  }
  no_delay(fd);
  return fd;
}

// Runs `far` in a child process on a connected socket and `near` here on the
// other end; returns the host seconds that `near` took.
double across_loopback(const std::function<bool(int)>& near, const std::function<bool(int)>& far) {
  std::uint16_t port = 0;
  const int listener = loopback_listener(port);
  const pid_t child = fork();
  if (child < 0) {
    fail("fork");
  }
  if (child == 0) {
    forget_parents_children();
    close(listener);
    const int fd = loopback_connect(port);
    _exit(far(fd) ? 0 : 1);
  }
  note_started(child);
  const int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) {
    fail("accept");
  }
  no_delay(fd);
  close(listener);
  const double start = monotonic_seconds();
  const bool ok = near(fd);
  const double seconds = monotonic_seconds() - start;
  close(fd);
  wait_for(child, "socket's far process");
  if (!ok) {
    std::fprintf(stderr, "cable_bench: a packet did not cross the socket intact\n");
    quit();
  }
  return seconds;
}

// Packets per second over the socket: the far process writes `packets` packets of
// `bytes` bytes, and waits for a byte back after each one if `acknowledged`.
double socket_packets_per_second(std::size_t bytes, std::uint32_t packets, bool acknowledged) {
  const auto writer = [&](int fd) {
    std::vector<std::uint8_t> packet;
    for (std::uint32_t sequence = 0; sequence < packets; ++sequence) {
      fill_packet(packet, sequence, bytes);
      std::uint8_t ack = 0;
      if (!write_all(fd, packet.data(), packet.size()) ||
          (acknowledged && !read_exactly(fd, &ack, 1))) {
        return false;
      }
    }
    return true;
  };
  const auto reader = [&](int fd) {
    std::vector<std::uint8_t> packet(bytes);
    for (std::uint32_t sequence = 0; sequence < packets; ++sequence) {
      if (!read_exactly(fd, packet.data(), bytes) ||
          !intact(packet.data() + 1, bytes - 1, sequence, bytes)) {
        return false;
      }
      const std::uint8_t ack = 1;
      if (acknowledged && !write_all(fd, &ack, 1)) {
        return false;
      }
    }
    return true;
  };
  return packets / across_loopback(reader, writer);
}

double round_trip_seconds() {
  const auto ping = [](int fd) {
    std::uint8_t byte = 0;
    for (int i = 0; i < kRoundTrips; ++i) {
      if (!write_all(fd, &byte, 1) || !read_exactly(fd, &byte, 1)) {
        return false;
      }
    }
    return true;
  };
  const auto pong = [](int fd) {
    std::uint8_t byte = 0;
    for (int i = 0; i < kRoundTrips; ++i) {
      if (!read_exactly(fd, &byte, 1) || !write_all(fd, &byte, 1)) {
        return false;
      }
    }
    return true;
  };
  return across_loopback(ping, pong) / kRoundTrips;
}

// ---- two boards on the cable, as child processes of this one ----------------------

int open_fast_link(unsigned controller) {
  const std::string path = "/dev/vlink" + std::to_string(controller);
  const int fd = target_open(path.c_str(), 2);
  bool up = false;
  for (int i = 0; fd >= 0 && i < 1000 && !up; ++i) {
    up = target_ioctl(fd, SPACEWIRE_IOCTRL_START, nullptr) == 0;
    if (!up) {
      target_sched_yield();
    }
  }
  for (const auto& [request, value] : {std::pair{SPACEWIRE_IOCTRL_SET_CLKDIV, 0},
                                       {SPACEWIRE_IOCTRL_SET_TXBLOCK, 1},
                                       {SPACEWIRE_IOCTRL_SET_RXBLOCK, 1}}) {
    up = up && target_ioctl(fd, request,
                            reinterpret_cast<void*>(static_cast<std::uintptr_t>(value))) == 0;
  }
  return up ? fd : -1;
}

board::testing::TestBoardOptions cabled_board(board::CableMode side, std::uint16_t port,
                                              unsigned controller, board::wire::BoardRole role) {
  board::testing::TestBoardOptions options;
  options.board.cable = side;
  options.board.cable_host = "127.0.0.1";
  options.board.cable_port = port;
  options.board.cable_controller = controller;
  options.board.cable_role = role;
  options.maximum_semaphores = 4;
  options.driver_list = board::testing::kDriversWithLink;
  return options;
}

// The transmitting board: sends the packets, then waits for the packet back.
[[noreturn]] void cable_writer(std::uint16_t port, std::size_t bytes, std::uint32_t packets) {
  bool done = false;
  const auto run = board::testing::run_on_board(
      [&] {
        const int fd = open_fast_link(0);
        std::vector<std::uint8_t> packet;
        for (std::uint32_t sequence = 0; fd >= 0 && sequence < packets; ++sequence) {
          fill_packet(packet, sequence, bytes);
          if (target_write(fd, packet.data(), bytes) != static_cast<int>(bytes)) {
            return;
          }
        }
        std::array<std::uint8_t, 64> back{};
        done = fd >= 0 && target_read(fd, back.data(), back.size()) > 0;
      },
      cabled_board(board::CableMode::connect, port, 0, board::wire::BoardRole::transmitting));
  _exit(run.exit_status == 0 && done ? 0 : 1);
}

// The receiving board: says its port on `report`, takes and checks the packets,
// sends one back, and says on `report` how long in host time that took.
[[noreturn]] void cable_reader(int report, std::size_t bytes, std::uint32_t packets) {
  double seconds = 0;
  bool done = false;
  board::testing::TestBoardOptions options =
      cabled_board(board::CableMode::listen, 0, 1, board::wire::BoardRole::receiving);
  options.on_kernel_message = [report](std::string_view text) {
    constexpr std::string_view kListening = "cable: listening on 127.0.0.1:";
    if (text.rfind(kListening, 0) == 0) {
      const std::string port(text.substr(kListening.size()));
      write_all(report, port.data(), port.size());
    }
  };
  const auto run = board::testing::run_on_board(
      [&] {
        const int fd = open_fast_link(1);
        const double start = monotonic_seconds();
        std::vector<std::uint8_t> buffer(bytes);
        for (std::uint32_t sequence = 0; fd >= 0 && sequence < packets; ++sequence) {
          const int got = target_read(fd, buffer.data(), buffer.size());
          if (got < 0 || !intact(buffer.data(), static_cast<std::size_t>(got), sequence, bytes)) {
            return;
          }
        }
        seconds = monotonic_seconds() - start;
        const std::array<std::uint8_t, 8> back{kAddress, 1, 2, 3, 4, 5, 6, 7};
        done = fd >= 0 && target_write(fd, back.data(), back.size()) == 8;
      },
      options);
  const std::string text = " " + std::to_string(seconds) + "\n";
  write_all(report, text.data(), text.size());
  _exit(run.exit_status == 0 && done ? 0 : 1);
}

// Host seconds that `packets` packets of `bytes` bytes take across the cable.
double cable_seconds(std::size_t bytes, std::uint32_t packets) {
  int report[2];
  if (pipe(report) != 0) {
    fail("pipe");
  }
  std::fflush(stdout);
  const pid_t reader = fork();
  if (reader < 0) {
    fail("fork");
  }
  if (reader == 0) {
    forget_parents_children();
    close(report[0]);
    cable_reader(report[1], bytes, packets);
  }
  note_started(reader);
  close(report[1]);
  std::string text;
  char buffer[256];
  pid_t writer = -1;
  for (;;) {
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (writer < 0 && text.find('\n') != std::string::npos) {
      const auto port = static_cast<std::uint16_t>(std::stoul(text));
      writer = fork();
      if (writer < 0) {
        fail("fork");
      }
      if (writer == 0) {
        forget_parents_children();
        cable_writer(port, bytes, packets);
      }
      note_started(writer);
    }
  }
  close(report[0]);
  wait_for(reader, "receiving board");
  if (writer < 0) {
    std::fprintf(stderr, "cable_bench: the receiving board did not listen\n");
    quit();
  }
  wait_for(writer, "transmitting board");
  // "PORT\n SECONDS\n"
  return std::strtod(text.c_str() + text.find('\n') + 1, nullptr);
}

// ---- duolink-tx and duolink-rx ----------------------------------------------------------

struct Deliverable {
  pid_t pid = -1;
  int error = -1;  // its standard error, when asked for
};

Deliverable start_deliverable(const std::string& program, const std::vector<std::string>& options,
                              bool read_error) {
  std::vector<std::string> command{std::string(DUOLINK_BIN_DIR) + "/" + program};
  command.insert(command.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& part : command) {
    argv.push_back(part.data());
  }
  argv.push_back(nullptr);
  int error[2] = {-1, -1};
  if (read_error && pipe2(error, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (read_error) {
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  Deliverable started;
  const int rc = posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    fail("cannot start " + command.front());
  }
  note_started(started.pid);
  if (read_error) {
    close(error[1]);
    started.error = error[0];
  }
  return started;
}

// Starts duolink-rx listening on a free port and returns it with the port.
std::pair<Deliverable, std::uint16_t> start_receiving_board(const std::string& stop) {
  Deliverable rx = start_deliverable("duolink-rx",
                                     {"--clock=virtual", stop, "--cable=listen:127.0.0.1:0"}, true);
  constexpr std::string_view kListening = "cable: listening on 127.0.0.1:";
  std::string text;
  char buffer[256];
  for (;;) {
    const std::size_t at = text.find(kListening);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      const auto port = static_cast<std::uint16_t>(std::stoul(text.substr(at + kListening.size())));
      return {rx, port};
    }
    const ssize_t n = read(rx.error, buffer, sizeof buffer);
    if (n <= 0) {
      std::fprintf(stderr, "cable_bench: duolink-rx did not listen:\n%s", text.c_str());
      quit();
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The rest of duolink-rx's standard error is read and dropped, so that it never
// waits on a full pipe.
void drain(int fd) {
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
}

// Host seconds that the two boards take, joined directly.
double joined_boards_seconds(const std::string& stop) {
  const double start = monotonic_seconds();
  auto [rx, port] = start_receiving_board(stop);
  const Deliverable tx = start_deliverable(
      "duolink-tx", {"--clock=virtual", stop, "--cable=connect:127.0.0.1:" + std::to_string(port)},
      false);
  drain(rx.error);
  wait_for(rx.pid, "duolink-rx");
  wait_for(tx.pid, "duolink-tx");
  return monotonic_seconds() - start;
}

// Counts the frames of one direction of the cable by type, as the board decodes them.
class FrameCounter final : public board::wire::FrameSink {
 public:
  void feed(const std::uint8_t* bytes, std::size_t size) {
    if (decoder_.feed(std::span<const std::uint8_t>(bytes, size), *this) !=
        board::wire::WireError::none) {
      std::fprintf(stderr, "cable_bench: the relay could not decode the cable's frames\n");
      quit();
    }
  }
  void greeting(const board::wire::Greeting&) override {}
  void frame(const board::wire::Frame& frame) override {
    ++counts_[static_cast<std::size_t>(frame.type)];
  }
  std::uint64_t count(board::wire::FrameType type) const {
    return counts_[static_cast<std::size_t>(type)];
  }

 private:
  board::wire::FrameDecoder decoder_;
  std::array<std::uint64_t, 8> counts_{};
};

struct RelayCounts {
  FrameCounter from_tx;
  FrameCounter from_rx;
};

// The two boards joined through a relay here, which passes every byte on and
// counts the frames. Returns the host seconds that the run took.
double relayed_boards_seconds(const std::string& stop, RelayCounts& counts) {
  const double start = monotonic_seconds();
  auto [rx, rx_port] = start_receiving_board(stop);
  std::uint16_t relay_port = 0;
  const int listener = loopback_listener(relay_port);
  const Deliverable tx = start_deliverable(
      "duolink-tx",
      {"--clock=virtual", stop, "--cable=connect:127.0.0.1:" + std::to_string(relay_port)}, false);
  const int to_tx = accept(listener, nullptr, nullptr);
  if (to_tx < 0) {
    fail("accept");
  }
  close(listener);
  no_delay(to_tx);
  const int to_rx = loopback_connect(rx_port);
  std::array<pollfd, 3> fds{{{to_tx, POLLIN, 0}, {to_rx, POLLIN, 0}, {rx.error, POLLIN, 0}}};
  std::array<std::uint8_t, 64 * 1024> buffer;
  int open_ends = 2;
  while (open_ends > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail("poll");
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (i == 2) {
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
        }
        continue;
      }
      const int other = i == 0 ? to_rx : to_tx;
      if (n <= 0) {
        // One board has gone: the other sees the end of the stream too.
        shutdown(other, SHUT_WR);
        fds[i].fd = -1;
        --open_ends;
        continue;
      }
      const auto size = static_cast<std::size_t>(n);
      (i == 0 ? counts.from_tx : counts.from_rx).feed(buffer.data(), size);
      // A board that has halted takes nothing more.
      write_all(other, buffer.data(), size);
    }
  }
  close(to_tx);
  close(to_rx);
  if (fds[2].fd >= 0) {
    drain(fds[2].fd);
  }
  wait_for(rx.pid, "duolink-rx");
  wait_for(tx.pid, "duolink-tx");
  return monotonic_seconds() - start;
}

void print_ratio(const char* label, double numerator, double denominator) {
  std::printf("  %-52s %10.4f\n", label, numerator / denominator);
}

void measure_packets() {
  std::printf(
      "Packets across the cable between two board processes (virtual time), beside\n"
      "the same payloads between two bare processes on a loopback socket; median of "
      "%d runs\n",
      kRuns);
  std::printf("  %6s %12s %12s %12s %12s %12s %12s\n", "bytes", "cable pkt/s", "cable MB/s",
              "stream pkt/s", "stream MB/s", "acked pkt/s", "acked MB/s");
  std::vector<std::array<double, 3>> rates;
  for (const Size& size : kSizes) {
    std::vector<double> cable;
    std::vector<double> stream;
    std::vector<double> acked;
    // The three kinds of run take turns, so that a slow spell of the host weighs on each.
    for (int run = 0; run < kRuns; ++run) {
      cable.push_back(size.cable_packets / cable_seconds(size.bytes, size.cable_packets));
      stream.push_back(socket_packets_per_second(size.bytes, kStreamPackets, false));
      acked.push_back(socket_packets_per_second(size.bytes, kAcknowledgedPackets, true));
    }
    const std::array<double, 3> rate{median(cable), median(stream), median(acked)};
    rates.push_back(rate);
    const double payload = static_cast<double>(size.bytes - 1) / 1e6;
    std::printf("  %6zu %12.0f %12.3f %12.0f %12.3f %12.0f %12.3f\n", size.bytes, rate[0],
                rate[0] * payload, rate[1], rate[1] * payload, rate[2], rate[2] * payload);
  }
  std::printf("Ratios of packets per second\n");
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const std::string bytes = std::to_string(kSizes[i].bytes);
    print_ratio(("cable / streamed socket, " + bytes + "-byte packets").c_str(), rates[i][0],
                rates[i][1]);
    print_ratio(("cable / acknowledged socket, " + bytes + "-byte packets").c_str(), rates[i][0],
                rates[i][2]);
  }
}

void measure_joined_boards(double board_seconds) {
  const std::string stop = "--stop-at=" + std::to_string(static_cast<long long>(board_seconds));
  std::vector<double> direct;
  std::vector<double> relayed;
  std::vector<double> trips;
  RelayCounts counts;
  for (int run = 0; run < kRuns; ++run) {
    direct.push_back(joined_boards_seconds(stop));
    RelayCounts run_counts;
    relayed.push_back(relayed_boards_seconds(stop, run_counts));
    if (run == 0) {
      counts = run_counts;
    }
    trips.push_back(round_trip_seconds());
  }
  using board::wire::FrameType;
  const double direct_seconds = median(direct);
  const double relayed_seconds = median(relayed);
  const double trip = median(trips);
  std::printf("\nduolink-tx and duolink-rx joined in virtual time, %s; median of %d runs\n",
              stop.c_str(), kRuns);
  std::printf("  joined directly:     %.3f s of host time, %.0f board seconds per host second\n",
              direct_seconds, board_seconds / direct_seconds);
  std::printf("  through the relay:   %.3f s of host time, %.0f board seconds per host second\n",
              relayed_seconds, board_seconds / relayed_seconds);
  std::printf("  frames that crossed, per board second (first relayed run):\n");
  std::printf("    %-10s %14s %14s\n", "type", "tx -> rx", "rx -> tx");
  const std::pair<const char*, FrameType> types[] = {
      {"nulls", FrameType::nulls},     {"silence", FrameType::silence},
      {"fct", FrameType::fct},         {"data", FrameType::data},
      {"promise", FrameType::promise}, {"keepalive", FrameType::keepalive},
      {"goodbye", FrameType::goodbye}};
  for (const auto& [name, type] : types) {
    std::printf("    %-10s %14.3f %14.3f\n", name,
                static_cast<double>(counts.from_tx.count(type)) / board_seconds,
                static_cast<double>(counts.from_rx.count(type)) / board_seconds);
  }
  const double promises = static_cast<double>(counts.from_tx.count(FrameType::promise) +
                                              counts.from_rx.count(FrameType::promise));
  std::printf("  promises, both ways: %.0f in all, %.3f per board second\n", promises,
              promises / board_seconds);
  std::printf("  loopback round trip of one byte between two processes: %.1f us\n", trip * 1e6);
  std::printf("  host time per promise, joined directly: %.1f us\n",
              direct_seconds / promises * 1e6);
  print_ratio("host time per promise / loopback round trip", direct_seconds / promises, trip);
}

}  // namespace

int main(int argc, char** argv) {
  double board_seconds = 2000;
  if (argc > 2 || (argc == 2 && (board_seconds = std::strtod(argv[1], nullptr)) < 1)) {
    std::fprintf(stderr, "usage: cable_bench [BOARD_SECONDS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  measure_packets();
  measure_joined_boards(board_seconds);
  return 0;
}
