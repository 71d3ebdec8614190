// The receive task on a test board, fed with packets that are not test packets by
// a small sender task on the other link controller: a packet longer than one read,
// packets shorter than three bytes after the address, bytes of 0x80 and more, and
// delivered bytes that hold no zero byte. What the task prints for each piece is
// compared line by line.
#include <bsp/spacewire.h>
#include <gtest/gtest.h>
#include <rtems.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "duolink.h"
#include "target/target_api.h"
#include "task_test_board.h"
#include "test_board.h"

namespace {

using Packet = std::vector<std::uint8_t>;

// A packet for node 2, the receive task's node address, with `bytes` after the address.
Packet addressed(std::string_view bytes) {
  Packet packet(1 + bytes.size());
  packet[0] = 2;
  std::copy(bytes.begin(), bytes.end(), packet.begin() + 1);
  return packet;
}

const std::vector<Packet> kPackets = {
    // 29 bytes after the address: read as 13, 13 and 3.
    addressed("ABCDEFGHIJKLMNOPQRSTUVWXYZabc"),
    // The address byte alone delivers nothing.
    addressed(""),
    // One byte: the hex fields show what the "abc" piece left at offsets 1 and 2.
    addressed("x"),
    // Bytes of 0x80 and more print as the unsigned byte values they are.
    addressed(std::string_view("\x80\xff\xc3\0Z", 5)),
    // The text ends at the zero byte.
    addressed(std::string_view("AB\0C", 4)),
};

const char kSeparator[] = "-------------- Receiving Initiator ----------------\n";

// What the task prints once it is in its receive loop, for kPackets.
std::string expected_loop_output() {
  const char* const pieces[] = {
      "Got Message of length 13, to address 65\nMessage data: [ 0x42 0x43 ...] (ABCDEFGHIJKLM)\n",
      "Got Message of length 13, to address 78\nMessage data: [ 0x4f 0x50 ...] (NOPQRSTUVWXYZ)\n",
      // The buffer still holds "QRSTUVWXYZ" after "abc"; the text stops at the delivered bytes.
      "Got Message of length 3, to address 97\nMessage data: [ 0x62 0x63 ...] (abc)\n",
      "Got Message of length 1, to address 120\nMessage data: [ 0x62 0x63 ...] (x)\n",
      "Got Message of length 5, to address 128\nMessage data: [ 0xff 0xc3 ...] (\x80\xff\xc3)\n",
      "Got Message of length 4, to address 65\nMessage data: [ 0x42 0x0 ...] (AB)\n",
  };
  std::string text = kSeparator;
  for (const char* piece : pieces) {
    text += std::string(piece) + kSeparator;
  }
  return text;
}

// The packets that send_packets sends.
const std::vector<Packet>* packets_to_send = &kPackets;

// Sends the packets on link controller 0, one a second so that the receive task has
// printed each before the next arrives, and ends the run a second after the last.
rtems_task send_packets(rtems_task_argument) {
  const int fd = target_open("/dev/vlink0", 2);
  EXPECT_LE(0, fd);
  EXPECT_EQ(0, target_ioctl(fd, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
  while (target_ioctl(fd, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}) == -1) {
    target_sched_yield();
  }
  for (const Packet& packet : *packets_to_send) {
    EXPECT_EQ(static_cast<int>(packet.size()), target_write(fd, packet.data(), packet.size()));
    target_sleep(1);
  }
  target_exit(0);
}

// Runs task2 beside a sender of `packets`; returns what task2 printed in its loop.
std::string receive_loop_output(const std::vector<Packet>& packets) {
  packets_to_send = &packets;
  const auto run =
      duolink_test::run_beside_helper(rtems_build_name('R', 'E', 'C', 'V'), task2, 2, send_packets);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  const std::string link_state = "Spacewire link 2 is in Run state\n";
  const std::size_t loop = run.console.find(link_state);
  EXPECT_NE(std::string::npos, loop) << run.console;
  return loop == std::string::npos ? run.console : run.console.substr(loop + link_state.size());
}

TEST(ReceiveTask, PrintsEachPieceOfPacketsThatAreNotTestPackets) {
  EXPECT_EQ(expected_loop_output(), receive_loop_output(kPackets));
}

// Regression: the program heap was not cleared, so offsets of the receive buffer
// that no read had filled showed whatever the host's allocator left there (0xbe
// under AddressSanitizer, 0 natively). The heap starts zeroed, as on every build.
TEST(ReceiveTask, OffsetsNoReadHasFilledShowTheZeroedHeap) {
  const std::vector<Packet> packets = {addressed("x")};
  EXPECT_EQ(std::string(kSeparator) +
                "Got Message of length 1, to address 120\nMessage data: [ 0x0 0x0 ...] (x)\n" +
                kSeparator,
            receive_loop_output(packets));
}

}  // namespace
