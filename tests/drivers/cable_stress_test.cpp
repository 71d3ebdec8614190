// A stress run of the cable between two board processes, in virtual time. The
// test's own board is the receiving one: it listens on a free port, and once it
// says where, it starts this same program again as the transmitting board, which
// connects to it. The writer there sends packets of random lengths (fixed seed)
// through "/dev/vlink0"; the reader here takes them from "/dev/vlink1", now and
// then falling behind (it yields or sleeps a tick) so that the far transmitter
// waits for credit. Every packet carries its address, its sequence number and
// bytes derived from it, so a lost, repeated, reordered, cut or damaged packet
// shows. When all have come, the reader sends one packet back; the writer takes
// it as the sign that it may stop, and reports its link counters on its standard
// output, which the test sets beside the receiving board's.
#include <bsp/spacewire.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host_signals.h"
#include "link_test_tasks.h"
#include "target/target_api.h"

extern char** environ;

namespace {

using board::testing::run_on_board;
using link_test::control;

// About 30 s natively on a loaded host of costly system calls, 35 s under the
// sanitizers, 50 s for SPARC under qemu: each packet takes a few host round trips.
constexpr std::uint32_t kPackets = 100000;
constexpr std::uint32_t kLengthSeed = 20260131;
constexpr std::uint32_t kPaceSeed = 19700101;
constexpr std::size_t kShortestPacket = 2;
constexpr std::size_t kLongestShortPacket = 55;
constexpr std::size_t kLongestPacket = 300;
constexpr std::uint8_t kReceiverAddress = 254;  // a controller's node address after open
constexpr std::uint8_t kTransmitterAddress = 254;
constexpr std::size_t kAcknowledgementLength = 8;

// The lengths of the packets, address included, the same on both boards: most
// fit in the far receiver's credit window of 56 characters, one in eight is up to
// a few hundred bytes and crosses in several bursts.
std::vector<std::size_t> packet_lengths(std::uint32_t packets) {
  std::mt19937 random(kLengthSeed);
  std::uniform_int_distribution<int> kind(0, 7);
  std::uniform_int_distribution<std::size_t> short_length(kShortestPacket, kLongestShortPacket);
  std::uniform_int_distribution<std::size_t> long_length(kLongestShortPacket + 1, kLongestPacket);
  std::vector<std::size_t> lengths(packets);
  for (std::size_t& length : lengths) {
    length = kind(random) == 0 ? long_length(random) : short_length(random);
  }
  return lengths;
}

// Byte `index` of packet `sequence`: the address, then as many of the sequence
// number's four bytes as the packet holds, then a pattern of both.
std::uint8_t packet_byte(std::uint32_t sequence, std::size_t index) {
  if (index == 0) {
    return kReceiverAddress;
  }
  if (index <= 4) {
    return static_cast<std::uint8_t>(sequence >> (8 * (index - 1)));
  }
  return static_cast<std::uint8_t>(sequence * 131 + index * 7 + 3);
}

// Whether the `got` bytes that a read gave are packet `sequence` of `length`
// bytes, less its address.
bool arrived_whole(std::uint32_t sequence, std::size_t length,
                   const std::vector<std::uint8_t>& buffer, int got) {
  if (got != static_cast<int>(length - 1)) {
    return false;
  }
  for (std::size_t b = 0; b + 1 < length; ++b) {
    if (buffer[b] != packet_byte(sequence, b + 1)) {
      return false;
    }
  }
  return true;
}

std::string describe_arrival(std::uint32_t sequence, std::size_t length,
                             const std::vector<std::uint8_t>& buffer, int got) {
  std::string text = "packet " + std::to_string(sequence) + " of " + std::to_string(length - 1) +
                     " bytes: the read gave " + std::to_string(got);
  if (got >= 4) {
    const std::uint32_t found =
        buffer[0] | buffer[1] << 8 | buffer[2] << 16 | static_cast<std::uint32_t>(buffer[3]) << 24;
    text += ", numbered " + std::to_string(found);
  }
  return text;
}

// The packet that the reader sends back once it has every packet.
std::vector<std::uint8_t> acknowledgement() {
  std::vector<std::uint8_t> packet(kAcknowledgementLength);
  packet[0] = kTransmitterAddress;
  for (std::size_t i = 1; i < packet.size(); ++i) {
    packet[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  return packet;
}

// ---- the link counters, as one board reports them to the other -------------------------

struct Counter {
  const char* name;
  std::uint32_t spw_stats::*field;
};

constexpr Counter kErrorCounters[] = {
    {"tx_link_err", &spw_stats::tx_link_err},
    {"rx_rmap_header_crc_err", &spw_stats::rx_rmap_header_crc_err},
    {"rx_rmap_data_crc_err", &spw_stats::rx_rmap_data_crc_err},
    {"rx_eep_err", &spw_stats::rx_eep_err},
    {"rx_truncated", &spw_stats::rx_truncated},
    {"parity_err", &spw_stats::parity_err},
    {"escape_err", &spw_stats::escape_err},
    {"credit_err", &spw_stats::credit_err},
    {"write_sync_err", &spw_stats::write_sync_err},
    {"disconnect_err", &spw_stats::disconnect_err},
    {"early_ep", &spw_stats::early_ep},
    {"invalid_address", &spw_stats::invalid_address},
};
constexpr Counter kPacketCounters[] = {
    {"packets_sent", &spw_stats::packets_sent},
    {"packets_received", &spw_stats::packets_received},
};

std::string format_counters(const spw_stats& stats) {
  std::string text;
  for (const Counter& counter : kPacketCounters) {
    text += std::string(counter.name) + "=" + std::to_string(stats.*counter.field) + " ";
  }
  for (const Counter& counter : kErrorCounters) {
    text += std::string(counter.name) + "=" + std::to_string(stats.*counter.field) + " ";
  }
  return text;
}

// The counters of a "counters" line; false if one is missing.
bool parse_counters(const std::string& line, spw_stats& stats) {
  stats = {};
  unsigned found = 0;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string name = word.substr(0, equals);
    const auto value = static_cast<std::uint32_t>(std::stoul(word.substr(equals + 1)));
    for (const auto& table :
         {std::span<const Counter>(kPacketCounters), std::span<const Counter>(kErrorCounters)}) {
      for (const Counter& counter : table) {
        if (name == counter.name) {
          stats.*counter.field = value;
          ++found;
        }
      }
    }
  }
  return found == std::size(kPacketCounters) + std::size(kErrorCounters);
}

// ---- the two boards -------------------------------------------------------------------

board::testing::TestBoardOptions cabled_board(board::CableMode side, std::uint16_t port,
                                              unsigned controller, board::wire::BoardRole role) {
  board::testing::TestBoardOptions options = link_test::board_with_link_driver();
  options.board.cable = side;
  options.board.cable_host = "127.0.0.1";
  options.board.cable_port = port;
  options.board.cable_controller = controller;
  options.board.cable_role = role;
  return options;
}

// Opens the controller's node, brings its link up at full rate, with writes that
// return once sent and reads that wait for a packet.
int open_fast_link(unsigned controller) {
  const int fd = link_test::open_link(controller);
  if (fd < 0 || !link_test::bring_up(fd) ||
      control(fd, SPACEWIRE_IOCTRL_SET_CLKDIV, std::uintptr_t{0}) != 0 ||
      control(fd, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}) != 0 ||
      control(fd, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}) != 0) {
    return -1;
  }
  return fd;
}

// The transmitting board, in the process that the test starts: sends `packets`
// packets, waits for the acknowledgement and prints what it saw on standard
// output. Returns the process's exit status.
int run_writer(std::uint16_t port, std::uint32_t packets) {
  const std::vector<std::size_t> lengths = packet_lengths(packets);
  std::uint32_t sent = 0;
  bool acknowledged = false;
  spw_stats stats{};
  const auto run = run_on_board(
      [&] {
        const int fd = open_fast_link(0);
        std::vector<std::uint8_t> packet(kLongestPacket);
        for (std::uint32_t sequence = 0; fd >= 0 && sequence < packets; ++sequence) {
          for (std::size_t b = 0; b < lengths[sequence]; ++b) {
            packet[b] = packet_byte(sequence, b);
          }
          if (target_write(fd, packet.data(), lengths[sequence]) !=
              static_cast<int>(lengths[sequence])) {
            break;
          }
          ++sent;
        }
        if (sent == packets) {
          const std::vector<std::uint8_t> expected = acknowledgement();
          std::vector<std::uint8_t> buffer(kLongestPacket);
          const int got = target_read(fd, buffer.data(), buffer.size());
          acknowledged = got == static_cast<int>(expected.size() - 1) &&
                         std::equal(expected.begin() + 1, expected.end(), buffer.begin());
        }
        stats = link_test::statistics(0);
      },
      cabled_board(board::CableMode::connect, port, 0, board::wire::BoardRole::transmitting));
  std::printf("sent %u\nacknowledged %d\ncounters %s\n", static_cast<unsigned>(sent),
              acknowledged ? 1 : 0, format_counters(stats).c_str());
  std::fflush(stdout);
  if (run.exit_status != 0 || !acknowledged) {
    std::fprintf(stderr, "transmitting board ended with %d:\n%s", run.exit_status,
                 run.kernel.c_str());
  }
  return run.exit_status == 0 && acknowledged ? 0 : 1;
}

// The transmitting board as a process of its own, its standard output into a pipe.
struct Peer {
  pid_t pid = -1;
  int output = -1;
};

Peer start_writer(std::uint16_t port, std::uint32_t packets) {
  std::vector<std::string> command;
  const std::string emulator = DUOLINK_EMULATOR;
  if (!emulator.empty()) {
    command.push_back(emulator);
  }
  command.push_back(DUOLINK_SELF);
  command.push_back("--role=writer");
  command.push_back("--port=" + std::to_string(port));
  command.push_back("--packets=" + std::to_string(packets));
  std::vector<char*> argv;
  for (std::string& part : command) {
    argv.push_back(part.data());
  }
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", 0, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  Peer peer;
  const int rc = posix_spawn(&peer.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (rc != 0) {
    close(pipe_ends[0]);
    return {};
  }
  peer.output = pipe_ends[0];
  return peer;
}

// Reads the peer's output to its end and waits for it; returns its exit status.
int finish(Peer& peer, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(peer.output, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(peer.output);
  int status = 0;
  while (waitpid(peer.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Stops the receiving board as SIGTERM stops a board: it halts at its next wait.
// Its time stands still until a peer joins, so without a peer it would wait for
// ever.
void stop_board(pthread_t board_thread) { pthread_kill(board_thread, SIGTERM); }

// Watches the transmitting board's process until it ends, leaving it to be waited
// for. Should it end before it has joined the receiving board (it crashed, or
// could not connect), it stops the receiving board, which would otherwise wait
// for it for ever.
class WriterWatch final {
 public:
  explicit WriterWatch(pid_t writer)
      : board_thread_(pthread_self()), thread_([this, writer] { watch(writer); }) {}
  // The writer has ended by then: the test has waited for it.
  ~WriterWatch() { thread_.join(); }
  WriterWatch(const WriterWatch&) = delete;
  WriterWatch& operator=(const WriterWatch&) = delete;

  void joined() { joined_ = true; }
  bool ended_before_joining() const { return ended_before_joining_; }

 private:
  void watch(pid_t writer) {
    // The stop signals are the board's to take, on its own thread.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(writer), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    if (!joined_) {
      ended_before_joining_ = true;
      stop_board(board_thread_);
    }
  }

  const pthread_t board_thread_;
  std::atomic<bool> joined_{false};
  std::atomic<bool> ended_before_joining_{false};
  std::thread thread_;
};

std::string line_after(const std::string& output, std::string_view key) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) == 0) {
      return line.substr(key.size());
    }
  }
  return {};
}

TEST(CableStress, EveryPacketCrossesOnceWholeAndInOrder) {
  const std::uint32_t packets = kPackets;
  const std::vector<std::size_t> lengths = packet_lengths(packets);
  std::mt19937 pace_random(kPaceSeed);
  std::uniform_int_distribution<int> pace(0, 999);

  // A stop signal halts the board here as it halts the deliverables: the writer's
  // watch stops the board with one.
  board::install_stop_signals();
  Peer writer;
  bool writer_started = false;
  std::optional<WriterWatch> watch;
  board::testing::TestBoardOptions options =
      cabled_board(board::CableMode::listen, 0, 1, board::wire::BoardRole::receiving);
  options.on_kernel_message = [&](std::string_view text) {
    constexpr std::string_view kListening = "cable: listening on 127.0.0.1:";
    if (!writer_started && text.rfind(kListening, 0) == 0) {
      writer_started = true;
      const auto port =
          static_cast<std::uint16_t>(std::stoul(std::string(text.substr(kListening.size()))));
      writer = start_writer(port, packets);
      if (writer.pid < 0) {
        ADD_FAILURE() << "the transmitting board could not be started";
        stop_board(pthread_self());
        return;
      }
      watch.emplace(writer.pid);
    }
    if (watch && text.rfind("cable: joined by", 0) == 0) {
      watch->joined();
    }
  };

  std::uint32_t delivered = 0;
  std::int64_t first_wrong = -1;
  std::string wrong;
  bool acknowledged = false;
  spw_stats reader_stats{};
  const auto run = run_on_board(
      [&] {
        const int fd = open_fast_link(1);
        std::vector<std::uint8_t> buffer(kLongestPacket);
        for (std::uint32_t sequence = 0; fd >= 0 && sequence < packets; ++sequence) {
          const int p = pace(pace_random);
          if (p < 2) {
            link_test::sleep_ms(10);
          } else if (p < 50) {
            target_sched_yield();
          }
          const int got = target_read(fd, buffer.data(), buffer.size());
          if (!arrived_whole(sequence, lengths[sequence], buffer, got)) {
            first_wrong = sequence;
            wrong = describe_arrival(sequence, lengths[sequence], buffer, got);
            break;
          }
          ++delivered;
        }
        if (delivered == packets) {
          const std::vector<std::uint8_t> packet = acknowledgement();
          acknowledged =
              target_write(fd, packet.data(), packet.size()) == static_cast<int>(packet.size());
        }
        reader_stats = link_test::statistics(1);
      },
      options);
  ASSERT_GE(writer.pid, 0) << "the transmitting board did not start\n" << run.kernel;
  std::string writer_output;
  const int writer_status = finish(writer, writer_output);
  ASSERT_FALSE(watch->ended_before_joining())
      << "the transmitting board ended with " << writer_status << " before it joined:\n"
      << writer_output << run.kernel;

  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(-1, first_wrong) << wrong;
  EXPECT_EQ(packets, delivered);
  EXPECT_TRUE(acknowledged);
  EXPECT_EQ(0, writer_status) << writer_output;
  EXPECT_EQ(std::to_string(packets), line_after(writer_output, "sent "));
  EXPECT_EQ("1", line_after(writer_output, "acknowledged "));
  spw_stats writer_stats{};
  ASSERT_TRUE(parse_counters(line_after(writer_output, "counters "), writer_stats))
      << writer_output;
  EXPECT_EQ(packets, writer_stats.packets_sent);
  EXPECT_EQ(packets, reader_stats.packets_received);
  EXPECT_EQ(1u, reader_stats.packets_sent);
  EXPECT_EQ(1u, writer_stats.packets_received);
  for (const Counter& counter : kErrorCounters) {
    EXPECT_EQ(0u, writer_stats.*counter.field) << "transmitting board's " << counter.name;
    EXPECT_EQ(0u, reader_stats.*counter.field) << "receiving board's " << counter.name;
  }
}

// "--NAME=VALUE" of the command line, or nothing.
std::string option_value(int argc, char** argv, std::string_view name) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind(prefix, 0) == 0) {
      return std::string(argument.substr(prefix.size()));
    }
  }
  return {};
}

}  // namespace

// Run with --role=writer --port=PORT --packets=N, the program is the transmitting
// board that the test starts; otherwise it runs the test.
int main(int argc, char** argv) {
  if (option_value(argc, argv, "role") == "writer") {
    return run_writer(static_cast<std::uint16_t>(std::stoul(option_value(argc, argv, "port"))),
                      static_cast<std::uint32_t>(std::stoul(option_value(argc, argv, "packets"))));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
