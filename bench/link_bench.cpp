// Packets and bytes per second through the link driver on one board, beside a
// host baseline measured in the same run. On the board, a task writes packets to
// "/dev/vlink0" (transmit blocking on, as the transmit task does) and another
// reads them from "/dev/vlink1" (receive blocking on), over the in-memory cable
// with both links at clock divisor 0, in virtual time. The baseline is the same
// hand-off done by the bare host: two plain functions passing the same buffers
// through a queue, one copying each packet in, the other copying it out less its
// first byte.
//
// Rates are per second of host time, best of a few repetitions. The board time
// that the packets took on the modelled link is reported beside them.
#include <bsp/spacewire.h>
#include <rtems.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board.h"
#include "drivers/spacewire_driver.h"
#include "target/target_api.h"
#include "test_board.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 3;

struct Size {
  std::size_t bytes;
  long packets;
};
constexpr Size kSizes[] = {{14, 200'000}, {1024, 50'000}};

double seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

void fail(const char* what) {
  std::fprintf(stderr, "link_bench: %s\n", what);
  std::exit(1);
}

// ---- the board ------------------------------------------------------------------------

struct BoardMeasure {
  std::size_t bytes = 0;
  long packets = 0;
  int tx = -1;
  int rx = -1;
  Clock::time_point host_start;
  Clock::time_point host_end;
  board::BoardTime board_start = 0;
  board::BoardTime board_end = 0;
} measure;

int control(int fd, unsigned long request, std::uintptr_t value) {
  return target_ioctl(fd, request, reinterpret_cast<void*>(value));
}

rtems_task writer(rtems_task_argument) {
  std::vector<std::uint8_t> packet(measure.bytes, 0x5a);
  packet[0] = 254;
  measure.board_start = board::Board::current().clock().now();
  measure.host_start = Clock::now();
  for (long i = 0; i < measure.packets; ++i) {
    packet[1] = static_cast<std::uint8_t>(i);
    if (target_write(measure.tx, packet.data(), packet.size()) != static_cast<int>(packet.size())) {
      fail("a write failed");
    }
  }
  rtems_task_delete(RTEMS_SELF);
}

rtems_task reader(rtems_task_argument) {
  std::vector<std::uint8_t> buffer(2048);
  for (long i = 0; i < measure.packets; ++i) {
    if (target_read(measure.rx, buffer.data(), buffer.size()) !=
        static_cast<int>(measure.bytes) - 1) {
      fail("a read failed");
    }
  }
  measure.host_end = Clock::now();
  measure.board_end = board::Board::current().clock().now();
  target_exit(0);
}

void start_task(char letter, rtems_task_entry entry) {
  rtems_id id = 0;
  if (rtems_task_create(rtems_build_name('B', 'N', 'C', letter), 1, 8192, RTEMS_DEFAULT_MODES,
                        RTEMS_DEFAULT_ATTRIBUTES, &id) != RTEMS_SUCCESSFUL ||
      rtems_task_start(id, entry, 0) != RTEMS_SUCCESSFUL) {
    fail("cannot start the tasks");
  }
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

// Host seconds and board seconds for `packets` packets of `bytes` bytes.
std::pair<double, double> measure_board(std::size_t bytes, long packets) {
  measure = {};
  measure.bytes = bytes;
  measure.packets = packets;
  board::testing::TestBoardOptions options;
  options.board.stop_at.reset();
  options.bus_drivers = {board::register_spacewire_driver};
  const auto run = board::testing::run_on_board(
      [] {
        measure.tx = target_open("/dev/vlink0", 2);
        measure.rx = target_open("/dev/vlink1", 2);
        if (measure.tx < 0 || measure.rx < 0 || !bring_up(measure.tx) || !bring_up(measure.rx)) {
          fail("cannot bring the link up");
        }
        for (int fd : {measure.tx, measure.rx}) {
          control(fd, SPACEWIRE_IOCTRL_SET_CLKDIV, 0);
        }
        control(measure.tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, 1);
        control(measure.rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, 1);
        start_task('W', writer);
        start_task('R', reader);
        rtems_task_delete(RTEMS_SELF);
      },
      options);
  if (run.exit_status != 0) {
    std::fprintf(stderr, "the board run failed with status %d: %s\n", run.exit_status,
                 run.kernel.c_str());
    std::exit(1);
  }
  return {seconds(measure.host_end - measure.host_start),
          static_cast<double>(measure.board_end - measure.board_start) / board::kSecond};
}

// ---- baseline: two functions and a queue ---------------------------------------------------

constexpr std::size_t kQueueSlots = 64;

struct PacketQueue {
  std::array<std::array<std::uint8_t, 1024>, kQueueSlots> slots;
  std::array<std::size_t, kQueueSlots> lengths;
  std::size_t head = 0;
  std::size_t count = 0;
};

__attribute__((noinline)) void put(PacketQueue& queue, const std::uint8_t* packet,
                                   std::size_t length) {
  const std::size_t slot = (queue.head + queue.count) % kQueueSlots;
  std::memcpy(queue.slots[slot].data(), packet, length);
  queue.lengths[slot] = length;
  ++queue.count;
}

__attribute__((noinline)) std::size_t take(PacketQueue& queue, std::uint8_t* buffer) {
  const std::size_t slot = queue.head;
  const std::size_t length = queue.lengths[slot] - 1;  // less the destination address
  std::memcpy(buffer, queue.slots[slot].data() + 1, length);
  queue.head = (queue.head + 1) % kQueueSlots;
  --queue.count;
  return length;
}

double measure_host(std::size_t bytes, long packets) {
  static PacketQueue queue;
  std::vector<std::uint8_t> packet(bytes, 0x5a);
  std::vector<std::uint8_t> buffer(2048);
  packet[0] = 254;
  std::size_t delivered = 0;
  const auto start = Clock::now();
  for (long i = 0; i < packets; ++i) {
    packet[1] = static_cast<std::uint8_t>(i);
    put(queue, packet.data(), packet.size());
    delivered += take(queue, buffer.data());
  }
  const double elapsed = seconds(Clock::now() - start);
  if (delivered != static_cast<std::size_t>(packets) * (bytes - 1)) {
    fail("the baseline lost bytes");
  }
  return elapsed;
}

}  // namespace

int main() {
  std::printf("Link driver throughput on one board (virtual time), best of %d runs\n",
              kRepetitions);
  std::printf("  %-44s %14s %16s\n", "", "packets/s", "bytes/s");
  for (const Size& size : kSizes) {
    double board_host = 1e300;
    double board_time = 0;
    double host = 1e300;
    for (int i = 0; i < kRepetitions; ++i) {
      const auto [host_seconds, board_seconds] = measure_board(size.bytes, size.packets);
      board_host = std::min(board_host, host_seconds);
      board_time = board_seconds;
      host = std::min(host, measure_host(size.bytes, size.packets));
    }
    const double packets = static_cast<double>(size.packets);
    const double bytes = packets * static_cast<double>(size.bytes);
    std::printf("%zu-byte packets, %ld of them\n", size.bytes, size.packets);
    std::printf("  %-44s %14.0f %16.0f\n", "board: write and read through the driver",
                packets / board_host, bytes / board_host);
    std::printf("  %-44s %14.0f %16.0f\n", "host: two functions passing through a queue",
                packets / host, bytes / host);
    std::printf("  %-44s %14.1f\n", "host rate / board rate", board_host / host);
    std::printf("  %-44s %14.0f %16.0f\n", "board time: the modelled link (100 Mbit/s)",
                packets / board_time, bytes / board_time);
  }
  return 0;
}
