// The transmit task on a test board, with a small reader task on the other link
// controller that takes each packet whole: what goes on the wire is the 14-byte
// test packet for node 2, the digits in turn, whatever the counter.
#include <bsp/spacewire.h>
#include <gtest/gtest.h>
#include <rtems.h>

#include <cstdint>
#include <string>
#include <vector>

#include "duolink.h"
#include "target/target_api.h"
#include "task_test_board.h"
#include "test_board.h"

namespace {

constexpr int kPacketsToRead = 11;
std::vector<std::string> received;

// Reads packets at node address 2, each in one read far longer than a packet, so
// that a read returns the whole packet less its address byte, then ends the run.
rtems_task read_packets(rtems_task_argument) {
  const int fd = target_open("/dev/vlink1", 0);
  EXPECT_LE(0, fd);
  EXPECT_EQ(0, target_ioctl(fd, SPACEWIRE_IOCTRL_SET_NODEADDR, std::uintptr_t{2}));
  EXPECT_EQ(0, target_ioctl(fd, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
  while (target_ioctl(fd, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}) == -1) {
    target_sched_yield();
  }
  char buffer[1024];
  for (int i = 0; i < kPacketsToRead; ++i) {
    const int length = target_read(fd, buffer, sizeof buffer);
    EXPECT_LT(0, length);
    received.emplace_back(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  target_exit(0);
}

TEST(TransmitTask, SendsTheFourteenByteTestPacketToNodeTwoWithTheDigitsInTurn) {
  received.clear();
  const auto run =
      duolink_test::run_beside_helper(rtems_build_name('S', 'E', 'N', 'D'), task1, 1, read_packets);
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  // The controller at node address 2 took every packet, so each was addressed to
  // it; the driver delivers it without that first byte: 13 of the 14 bytes.
  std::vector<std::string> expected;
  for (int i = 0; i < kPacketsToRead; ++i) {
    expected.push_back(std::string("BRELLON SPW") + static_cast<char>('0' + i % 10) + '\0');
  }
  EXPECT_EQ(expected, received);
}

}  // namespace
