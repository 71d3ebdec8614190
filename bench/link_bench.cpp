// Packets and bytes per second through the link driver on one board, beside a
// fair baseline measured in the same run. On the board, a task writes packets to
// "/dev/vlink0" (transmit blocking on, as the transmit task does) and another
// reads them from "/dev/vlink1" (receive blocking on) and checks each one's
// contents, over the in-memory cable with both links at clock divisor 0 (100
// Mbit/s), in virtual time. The baseline hands the same packets between two bare
// fibers of the board's kind, with no executive, driver or model between them: the
// writer copies a packet into a queue and switches to the reader, which copies it
// out less its first byte, checks it the same way and switches back.
//
// Bytes are the bytes delivered, without the destination address. Figures are
// Google Benchmark's, median of the repetitions; the ratios at the end are of the
// medians' CPU time per packet. Each board run also counts the board time that
// its packets took, and sets that rate against the modelled wire.
#include <benchmark/benchmark.h>
#include <bsp/spacewire.h>
#include <rtems.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "benchmark_runner.h"
#include "board.h"
#include "executive/fiber.h"
#include "target/target_api.h"
#include "test_board.h"

namespace {

constexpr std::size_t kSizes[] = {14, 64, 256, 1024};  // bytes of a packet, address included
constexpr std::size_t kLargestPacket = 1024;           // the driver's largest write
constexpr std::uint8_t kReceiverAddress = 254;         // a controller's address after open

// The wire that the link model claims: 100 Mbit/s at divisor 0, 10 bits a data
// character (the address among them) and 4 for the end-of-packet marker.
constexpr double kWireBitsPerSecond = 100e6;
double wire_packets_per_second(std::size_t bytes) {
  return kWireBitsPerSecond / (10.0 * static_cast<double>(bytes) + 4.0);
}

// The packets of one size: a few of different contents, sent in turn, so that a
// packet delivered twice, lost or mixed with another fails the check.
constexpr std::size_t kVariants = 16;
struct Traffic final {
  std::array<std::vector<std::uint8_t>, kVariants> packets;

  explicit Traffic(std::size_t bytes) {
    for (std::size_t v = 0; v < kVariants; ++v) {
      std::vector<std::uint8_t>& packet = packets[v];
      packet.resize(bytes);
      packet[0] = kReceiverAddress;
      for (std::size_t i = 1; i < bytes; ++i) {
        packet[i] = static_cast<std::uint8_t>(v * 37 + i * 11 + 1);
      }
    }
  }
  const std::vector<std::uint8_t>& packet(std::uint64_t sequence) const {
    return packets[sequence % kVariants];
  }
  // Whether `delivered` is packet `sequence` less its address.
  bool delivered_intact(std::uint64_t sequence, const std::uint8_t* delivered,
                        std::size_t length) const {
    const std::vector<std::uint8_t>& sent = packet(sequence);
    return length == sent.size() - 1 && std::memcmp(delivered, sent.data() + 1, length) == 0;
  }
};

void count_traffic(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes - 1));
}

// ---- the board ------------------------------------------------------------------------

struct LinkRun final {
  benchmark::State* state = nullptr;
  const Traffic* traffic = nullptr;
  int tx = -1;
  int rx = -1;
  board::BoardTime board_start = 0;
  board::BoardTime board_end = 0;
} link_run;

int control(int fd, unsigned long request, std::uintptr_t value) {
  return target_ioctl(fd, request, reinterpret_cast<void*>(value));
}

// Runs the timing loop, one packet an iteration. It starts first and waits in its
// first read before any packet is written, so the loop holds every write and read.
rtems_task reader(rtems_task_argument) {
  // Static: the task's frames are dropped, not unwound, when the board halts.
  static std::array<std::uint8_t, kLargestPacket> buffer;
  std::uint64_t sequence = 0;
  board::BoardClock& clock = board::Board::current().clock();
  link_run.board_start = clock.now();
  for (auto _ : *link_run.state) {
    const int length = target_read(link_run.rx, buffer.data(), buffer.size());
    if (length <= 0 || !link_run.traffic->delivered_intact(sequence++, buffer.data(),
                                                           static_cast<std::size_t>(length))) {
      link_run.state->SkipWithError("a packet was not delivered intact");
      break;
    }
  }
  link_run.board_end = clock.now();
  target_exit(0);
}

rtems_task writer(rtems_task_argument) {
  for (std::uint64_t sequence = 0;
       sequence < static_cast<std::uint64_t>(link_run.state->max_iterations); ++sequence) {
    const std::vector<std::uint8_t>& packet = link_run.traffic->packet(sequence);
    if (target_write(link_run.tx, packet.data(), packet.size()) !=
        static_cast<int>(packet.size())) {
      target_exit(1);
    }
  }
  rtems_task_delete(RTEMS_SELF);
}

bool start_task(char letter, rtems_task_entry entry) {
  rtems_id id = 0;
  return rtems_task_create(rtems_build_name('B', 'N', 'C', letter), 1, 8192, RTEMS_DEFAULT_MODES,
                           RTEMS_DEFAULT_ATTRIBUTES, &id) == RTEMS_SUCCESSFUL &&
         rtems_task_start(id, entry, 0) == RTEMS_SUCCESSFUL;
}

bool bring_up(int fd) {
  for (int i = 0; i < 1000; ++i) {
    if (control(fd, SPACEWIRE_IOCTRL_START, 0) == 0) {
      return true;
    }
    target_sched_yield();
  }
  return false;
}

// Opens both ends, brings the links up at full rate and starts the two tasks.
void set_up_link() {
  link_run.tx = target_open("/dev/vlink0", 2);
  link_run.rx = target_open("/dev/vlink1", 2);
  if (link_run.tx < 0 || link_run.rx < 0 || !bring_up(link_run.tx) || !bring_up(link_run.rx) ||
      control(link_run.tx, SPACEWIRE_IOCTRL_SET_CLKDIV, 0) != 0 ||
      control(link_run.rx, SPACEWIRE_IOCTRL_SET_CLKDIV, 0) != 0 ||
      control(link_run.tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, 1) != 0 ||
      control(link_run.rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, 1) != 0 || !start_task('R', reader) ||
      !start_task('W', writer)) {
    target_exit(2);
  }
  rtems_task_delete(RTEMS_SELF);
}

void BM_LinkDriver(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  const Traffic traffic(bytes);
  link_run = {};
  link_run.state = &state;
  link_run.traffic = &traffic;
  board::testing::TestBoardOptions options;
  options.board.stop_at.reset();
  options.driver_list = board::testing::kDriversWithLink;
  const auto run = board::testing::run_on_board(set_up_link, options);
  if (run.exit_status != 0) {
    const char* what = run.exit_status == 1   ? "a write failed"
                       : run.exit_status == 2 ? "the link did not come up"
                                              : "the board stopped";
    state.SkipWithError(
        (std::string(what) + " (status " + std::to_string(run.exit_status) + ") " + run.kernel)
            .c_str());
    return;
  }
  count_traffic(state, bytes);
  const double board_seconds = static_cast<double>(link_run.board_end - link_run.board_start) /
                               static_cast<double>(board::kSecond);
  const double board_packets_per_second = static_cast<double>(state.iterations()) / board_seconds;
  state.counters["board_pkt/s"] = board_packets_per_second;
  state.counters["of_wire"] = board_packets_per_second / wire_packets_per_second(bytes);
}
BENCHMARK(BM_LinkDriver)->ArgName("bytes")->Apply([](benchmark::internal::Benchmark* b) {
  for (std::size_t bytes : kSizes) {
    b->Arg(static_cast<std::int64_t>(bytes));
  }
});

// ---- baseline: two bare fibers and a queue -------------------------------------------------

constexpr std::size_t kQueueSlots = 64;

class PacketQueue final {
 public:
  void put(const std::vector<std::uint8_t>& packet) {
    const std::size_t slot = (head_ + count_) % kQueueSlots;
    std::memcpy(slots_[slot].data(), packet.data(), packet.size());
    lengths_[slot] = packet.size();
    ++count_;
  }
  // Copies the oldest packet into `buffer` less its destination address.
  std::size_t take(std::uint8_t* buffer) {
    const std::size_t length = lengths_[head_] - 1;
    std::memcpy(buffer, slots_[head_].data() + 1, length);
    head_ = (head_ + 1) % kQueueSlots;
    --count_;
    return length;
  }

 private:
  std::array<std::array<std::uint8_t, kLargestPacket>, kQueueSlots> slots_{};
  std::array<std::size_t, kQueueSlots> lengths_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

struct FiberHandOff final {
  benchmark::State* state = nullptr;
  const Traffic* traffic = nullptr;
  PacketQueue* queue = nullptr;
  board::Fiber* boot = nullptr;
  board::Fiber* writer = nullptr;
  board::Fiber* reader = nullptr;
} hand_off;

void fiber_writer() {
  for (std::uint64_t sequence = 0;; ++sequence) {
    hand_off.queue->put(hand_off.traffic->packet(sequence));
    board::Fiber::switch_to(*hand_off.writer, *hand_off.reader);
  }
}

// Runs the timing loop, one packet an iteration, and returns to the boot fiber.
void fiber_reader() {
  // Static: the fiber is never resumed to unwind its frames.
  static std::array<std::uint8_t, kLargestPacket> buffer;
  std::uint64_t sequence = 0;
  for (auto _ : *hand_off.state) {
    board::Fiber::switch_to(*hand_off.reader, *hand_off.writer);
    const std::size_t length = hand_off.queue->take(buffer.data());
    if (!hand_off.traffic->delivered_intact(sequence++, buffer.data(), length)) {
      hand_off.state->SkipWithError("a packet was not handed over intact");
      break;
    }
  }
  board::Fiber::switch_to(*hand_off.reader, *hand_off.boot);
}

void BM_FiberHandOff(benchmark::State& state) {
  constexpr std::size_t kStackBytes = std::size_t{64} * 1024;
  const std::size_t bytes = static_cast<std::size_t>(state.range(0));
  const Traffic traffic(bytes);
  static PacketQueue queue;
  queue = PacketQueue{};
  board::Fiber boot;
  board::Fiber writer(fiber_writer, kStackBytes);
  board::Fiber reader(fiber_reader, kStackBytes);
  hand_off = {&state, &traffic, &queue, &boot, &writer, &reader};
  board::Fiber::switch_to(boot, reader);
  count_traffic(state, bytes);
}
BENCHMARK(BM_FiberHandOff)->ArgName("bytes")->Apply([](benchmark::internal::Benchmark* b) {
  for (std::size_t bytes : kSizes) {
    b->Arg(static_cast<std::int64_t>(bytes));
  }
});

}  // namespace

int main(int argc, char** argv) {
  bench::BenchmarkRunner runner;
  if (!runner.initialize(argc, argv)) {
    return 1;
  }
  runner.run();
  std::printf("\nLink driver: ratios of the medians' CPU time per packet\n");
  for (std::size_t bytes : kSizes) {
    const std::string size = std::to_string(bytes);
    const std::string label = "board / bare fibers, " + size + "-byte packets";
    bench::print_ratio(label.c_str(), runner.median_cpu_seconds("BM_LinkDriver/bytes:" + size),
                       runner.median_cpu_seconds("BM_FiberHandOff/bytes:" + size));
  }
  std::printf("Link driver in board time: packets per board second / the wire's (100 Mbit/s)\n");
  for (std::size_t bytes : kSizes) {
    const std::string size = std::to_string(bytes);
    const std::string label = "board time / wire, " + size + "-byte packets";
    bench::print_ratio(label.c_str(),
                       runner.median_counter("BM_LinkDriver/bytes:" + size, "board_pkt/s"),
                       wire_packets_per_second(bytes));
  }
  return 0;
}
