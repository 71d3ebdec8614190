// A stress run of the link driver on one board: a task on controller 0 sends
// packets of random lengths from 1 to 1024 bytes (fixed seed) to a task on
// controller 1, which now and then falls behind (it yields or sleeps a tick) and
// reads with random sizes from 1 to 1024 bytes, so that long packets come over
// several reads.
// Every packet carries its sequence number and bytes derived from it, so a lost,
// repeated, reordered or damaged packet shows; a packet of its address alone
// delivers nothing and is passed over, and is counted by the controllers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "link_test_tasks.h"
#include "target/target_api.h"

namespace {

using board::testing::run_on_board;
using link_test::control;

// About 0.6 s natively, 3 s under the sanitizers, 13 s for SPARC under qemu.
constexpr int kPackets = 100000;

// Byte `index` of packet `sequence`: its address, its sequence number (as many
// of its four bytes as the packet holds), then a pattern of both.
std::uint8_t packet_byte(std::uint32_t sequence, std::size_t index) {
  if (index == 0) {
    return 254;
  }
  if (index <= 4) {
    return static_cast<std::uint8_t>(sequence >> (8 * (index - 1)));
  }
  return static_cast<std::uint8_t>(sequence * 31 + index * 7);
}

TEST(LinkStress, EveryPacketArrivesOnceWholeAndInOrder) {
  std::mt19937 random(20240607);
  std::uniform_int_distribution<std::size_t> length_of(1, 1024);
  std::vector<std::size_t> lengths(kPackets);
  for (std::size_t& length : lengths) {
    length = length_of(random);
  }
  std::uniform_int_distribution<int> pace(0, 999);
  std::vector<int> receiver_pace(kPackets);
  for (int& p : receiver_pace) {
    p = pace(random);
  }
  // The receiver's read sizes, drawn as it reads.
  std::mt19937 read_random(19890427);
  std::uniform_int_distribution<std::size_t> read_size_of(1, 1024);

  int sent = 0;
  int write_failures = 0;
  int delivered = 0;
  int first_wrong = -1;
  spw_stats tx_stats{};
  spw_stats rx_stats{};
  const auto run = run_on_board(
      [&] {
        const int tx = link_test::open_link(0);
        const int rx = link_test::open_link(1);
        ASSERT_TRUE(link_test::bring_up(tx));
        ASSERT_TRUE(link_test::bring_up(rx));
        for (int fd : {tx, rx}) {
          ASSERT_EQ(0, control(fd, SPACEWIRE_IOCTRL_SET_CLKDIV, std::uintptr_t{0}));
        }
        ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        link_test::run_tasks({
            [&] {
              std::vector<std::uint8_t> packet(1024);
              for (int i = 0; i < kPackets; ++i) {
                const auto sequence = static_cast<std::uint32_t>(i);
                for (std::size_t b = 0; b < lengths[i]; ++b) {
                  packet[b] = packet_byte(sequence, b);
                }
                if (target_write(tx, packet.data(), lengths[i]) == static_cast<int>(lengths[i])) {
                  ++sent;
                } else {
                  ++write_failures;
                }
              }
            },
            [&] {
              std::vector<std::uint8_t> buffer(1024);
              for (int i = 0; i < kPackets && first_wrong < 0; ++i) {
                if (lengths[i] == 1) {
                  continue;  // nothing to read
                }
                if (receiver_pace[i] < 2) {
                  link_test::sleep_ms(10);
                } else if (receiver_pace[i] < 50) {
                  target_sched_yield();
                }
                // Each read gives as much of the packet's rest as it asks for and
                // never runs into the next packet.
                const auto sequence = static_cast<std::uint32_t>(i);
                const std::size_t data = lengths[i] - 1;
                bool whole = true;
                for (std::size_t offset = 0; whole && offset < data;) {
                  const std::size_t size = read_size_of(read_random);
                  const int got = target_read(rx, buffer.data(), size);
                  whole = got == static_cast<int>(std::min(size, data - offset));
                  for (int b = 0; whole && b < got; ++b) {
                    whole = buffer[b] == packet_byte(sequence, offset + b + 1);
                  }
                  offset += whole ? static_cast<std::size_t>(got) : 0;
                }
                if (whole) {
                  ++delivered;
                } else {
                  first_wrong = i;
                }
              }
            },
        });
        tx_stats = link_test::statistics(0);
        rx_stats = link_test::statistics(1);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(-1, first_wrong);
  EXPECT_EQ(kPackets, sent);
  EXPECT_EQ(0, write_failures);
  int with_data = 0;
  for (std::size_t length : lengths) {
    with_data += length > 1 ? 1 : 0;
  }
  EXPECT_EQ(with_data, delivered);
  EXPECT_EQ(static_cast<std::uint32_t>(kPackets), tx_stats.packets_sent);
  EXPECT_EQ(static_cast<std::uint32_t>(kPackets), rx_stats.packets_received);
  EXPECT_EQ(0u, rx_stats.credit_err + rx_stats.rx_eep_err + rx_stats.rx_truncated +
                    rx_stats.disconnect_err + rx_stats.invalid_address + tx_stats.tx_link_err);
}

}  // namespace
