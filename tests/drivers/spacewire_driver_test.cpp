// The link driver through the calls the application makes (open, read, write,
// ioctl on "/dev/vlinkN") from tasks of a test board whose controllers 0 and 1
// are joined by the in-memory cable.
#include "drivers/spacewire_driver.h"

#include <gtest/gtest.h>
#include <rtems.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "drivers/spacewire_channel.h"
#include "link_test_tasks.h"
#include "models/spacewire_bus.h"
#include "target/target_api.h"
#include "target/target_errno.h"

namespace {

namespace errnos = board::target_errno;
using board::testing::run_on_board;
using link_test::bring_up;
using link_test::configuration;
using link_test::control;
using link_test::error_number;
using link_test::link_status;
using link_test::open_link;

constexpr int kRdOnly = 0;
constexpr int kWrOnly = 1;
constexpr int kRdWr = 2;
constexpr std::uint32_t kRun = 5;

std::vector<std::uint8_t> packet_of(std::size_t length, std::uint8_t address,
                                    std::uint8_t seed = 0) {
  std::vector<std::uint8_t> packet(length);
  for (std::size_t i = 0; i < length; ++i) {
    packet[i] = static_cast<std::uint8_t>(seed + 3 * i + 1);
  }
  packet[0] = address;
  return packet;
}

// Opens both ends, brings the link up on both and sets transmit blocking on
// vlink0; returns the two descriptors.
std::pair<int, int> connected_pair() {
  const int tx = open_link(0);
  const int rx = open_link(1);
  EXPECT_GE(tx, 0);
  EXPECT_GE(rx, 0);
  EXPECT_TRUE(bring_up(tx));
  EXPECT_TRUE(bring_up(rx));
  EXPECT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
  return {tx, rx};
}

int write_packet(int fd, const std::vector<std::uint8_t>& packet) {
  return target_write(fd, packet.data(), packet.size());
}

// ---- configuration after open -------------------------------------------------------

struct ConfigField {
  const char* name;
  std::uint32_t spw_config::*field;
  std::uint32_t after_open;
};

// What the driver reports after open: the values the link driver's interface
// fixes, and those of the modelled controller (a 100 MHz transmit clock divided
// by 10 for the start-up rate, link timers counting a 50 MHz clock, no RMAP).
const ConfigField kAfterOpen[] = {
    {"nodeaddr", &spw_config::nodeaddr, 254},
    {"destkey", &spw_config::destkey, 0},
    {"clkdiv", &spw_config::clkdiv, 9},
    {"rxmaxlen", &spw_config::rxmaxlen, 1024},
    {"timer", &spw_config::timer, 320},
    {"disconnect", &spw_config::disconnect, 42},
    {"promiscuous", &spw_config::promiscuous, 0},
    {"rmapen", &spw_config::rmapen, 0},
    {"rmapbufdis", &spw_config::rmapbufdis, 0},
    {"linkdisabled", &spw_config::linkdisabled, 0},
    {"linkstart", &spw_config::linkstart, 1},
    {"check_rmap_err", &spw_config::check_rmap_err, 0},
    {"rm_prot_id", &spw_config::rm_prot_id, 0},
    {"tx_blocking", &spw_config::tx_blocking, 0},
    {"tx_block_on_full", &spw_config::tx_block_on_full, 0},
    {"rx_blocking", &spw_config::rx_blocking, 0},
    {"disable_err", &spw_config::disable_err, 0},
    {"link_err_irq", &spw_config::link_err_irq, 0},
    {"event_id", &spw_config::event_id, 0},
    {"is_rmap", &spw_config::is_rmap, 0},
    {"is_rxunaligned", &spw_config::is_rxunaligned, 1},
    {"is_rmapcrc", &spw_config::is_rmapcrc, 0},
    {"nodemask", &spw_config::nodemask, 255},
    {"keep_source", &spw_config::keep_source, 0},
    {"rtimeout", &spw_config::rtimeout, 0},
};

void expect_after_open(const spw_config& config, const char* when) {
  for (const ConfigField& field : kAfterOpen) {
    EXPECT_EQ(field.after_open, config.*field.field) << field.name << " " << when;
  }
}

TEST(LinkDriverOpen, ReportsTheConfigurationAfterOpenAndOpenRestoresIt) {
  spw_stats counters_after_reopen{};
  spw_stats counters_before_reopen{};
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        expect_after_open(configuration(rx), "at the first open");
        // Change what can be changed, carry a packet, then open again.
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_NODEADDR, std::uintptr_t{2}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_CLKDIV, std::uintptr_t{0}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
        ASSERT_EQ(14, write_packet(tx, packet_of(14, 2)));
        char buffer[16];
        ASSERT_EQ(13, target_read(rx, buffer, sizeof buffer));
        counters_before_reopen = link_test::statistics(1);
        ASSERT_EQ(0, target_close(rx));
        const int again = open_link(1);
        ASSERT_GE(again, 0);
        expect_after_open(configuration(again), "after a second open");
        EXPECT_EQ(0u, link_status(again));  // the open reset the controller
        counters_after_reopen = link_test::statistics(1);
      },
      link_test::board_with_link_driver());
  EXPECT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(1u, counters_before_reopen.packets_received);
  const spw_stats zero{};
  EXPECT_EQ(0, std::memcmp(&counters_after_reopen, &zero, sizeof zero));
}

TEST(LinkDriverOpen, ASecondOpenIsRefusedWhateverTheFlags) {
  const auto run = run_on_board(
      [] {
        const int fd = open_link(0, kRdWr);
        ASSERT_GE(fd, 0);
        for (int flags : {kRdOnly, kWrOnly, kRdWr}) {
          EXPECT_EQ(-1, open_link(0, flags)) << "flags " << flags;
          EXPECT_EQ(errnos::ebusy, error_number()) << "flags " << flags;
        }
        // The other controller is a device of its own.
        EXPECT_GE(open_link(1, kRdOnly), 0);
        ASSERT_EQ(0, target_close(fd));
        EXPECT_GE(open_link(0, kRdOnly), 0);
      },
      link_test::board_with_link_driver());
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

struct MissingNode {
  unsigned controllers;
  const char* path;
};

class LinkDriverNodes : public ::testing::TestWithParam<MissingNode> {};

// One node per controller, in bus order, and no more.
TEST_P(LinkDriverNodes, AMissingNodeIsRefusedWithEnoent) {
  const MissingNode& c = GetParam();
  const auto run = run_on_board(
      [&] {
        for (unsigned i = 0; i < c.controllers; ++i) {
          EXPECT_GE(open_link(i), 0) << "vlink" << i;
        }
        EXPECT_EQ(-1, target_open(c.path, kRdWr));
        EXPECT_EQ(errnos::enoent, error_number());
      },
      link_test::board_with_link_driver(c.controllers));
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

INSTANTIATE_TEST_SUITE_P(Nodes, LinkDriverNodes,
                         ::testing::Values(MissingNode{2, "/dev/vlink2"},
                                           MissingNode{1, "/dev/vlink1"},
                                           MissingNode{0, "/dev/vlink0"},
                                           MissingNode{2, "/dev/vlink"}),
                         [](const auto& test) {
                           std::string path = test.param.path + 5;  // past "/dev/"
                           return std::to_string(test.param.controllers) + "Controllers" +
                                  (path == "vlink" ? std::string("NoNumber") : path);
                         });

TEST(LinkDriverOpen, The33rdDescriptorIsRefusedWithEmfile) {
  const auto run = run_on_board(
      [] {
        // Descriptors 0 to 2 are the console's; 3 to 31 are the rest of the 32.
        for (int fd = 3; fd < 32; ++fd) {
          ASSERT_EQ(fd, target_open("/dev/console", kRdWr));
        }
        EXPECT_EQ(-1, open_link(0));
        EXPECT_EQ(errnos::emfile, error_number());
        ASSERT_EQ(0, target_close(17));
        EXPECT_EQ(17, open_link(0));  // the refused open left the device closed
      },
      link_test::board_with_link_driver());
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// The file layer in front of the driver: descriptors 0 to 2 are the console's, a
// descriptor that is not open is refused with EBADF, a null buffer with EINVAL,
// and a descriptor is used only for what it was opened for.
TEST(LinkDriverOpen, TheFileLayerRefusesBadDescriptorsAndNullBuffers) {
  struct Call {
    const char* name;
    int result;
    int error;
  };
  std::vector<Call> calls;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        const int write_only = open_link(2, kWrOnly);
        const int read_only = open_link(3, kRdOnly);
        char buffer[16] = {static_cast<char>(254)};
        auto record = [&](const char* name, int result) {
          calls.push_back({name, result, result == -1 ? error_number() : 0});
        };
        record("write to the console", target_write(1, "console\n", 8));
        record("read from a closed descriptor", target_read(20, buffer, 13));
        record("write to descriptor -1", target_write(-1, buffer, 13));
        record("ioctl on descriptor 32", control(32, SPACEWIRE_IOCTRL_STOP, std::uintptr_t{0}));
        record("close descriptor 40", target_close(40));
        record("read into a null buffer", target_read(rx, nullptr, 13));
        record("write from a null buffer", target_write(tx, nullptr, 13));
        record("read on a write-only descriptor", target_read(write_only, buffer, 13));
        record("write on a read-only descriptor", target_write(read_only, buffer, 13));
        record("write of 13 bytes to the link after them", target_write(tx, buffer, 13));
      },
      link_test::board_with_link_driver(4));
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ("console\n", run.console);
  const std::vector<std::pair<int, int>> expected{
      {8, 0},
      {-1, errnos::ebadf},
      {-1, errnos::ebadf},
      {-1, errnos::ebadf},
      {-1, errnos::ebadf},
      {-1, errnos::einval},
      {-1, errnos::einval},
      {-1, errnos::ebadf},
      {-1, errnos::ebadf},
      {13, 0},
  };
  ASSERT_EQ(expected.size(), calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(expected[i], std::make_pair(calls[i].result, calls[i].error)) << calls[i].name;
  }
}

// ---- control requests -----------------------------------------------------------

struct RequestCase {
  const char* name;
  unsigned long request;
  std::uintptr_t argument;
  int error;                         // 0: the request succeeds
  std::uint32_t spw_config::*field;  // what the request sets, or null
  std::uint32_t value;               // ... its value afterwards
};

void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class LinkDriverRequests : public ::testing::TestWithParam<RequestCase> {};

// Each request on a device just opened (the far end closed, so not in Run).
TEST_P(LinkDriverRequests, GiveTheirResultAndSetTheirField) {
  const RequestCase& c = GetParam();
  int result = 0;
  int error = 0;
  spw_config after{};
  const auto run = run_on_board(
      [&] {
        const int fd = open_link(0);
        ASSERT_GE(fd, 0);
        result = control(fd, c.request, c.argument);
        error = error_number();
        after = configuration(fd);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  if (c.error == 0) {
    EXPECT_EQ(0, result);
  } else {
    EXPECT_EQ(-1, result);
    EXPECT_EQ(c.error, error);
  }
  if (c.field != nullptr) {
    EXPECT_EQ(c.value, after.*c.field);
  }
}

std::vector<RequestCase> request_cases() {
  std::vector<RequestCase> cases{
      {"NodeAddress0", SPACEWIRE_IOCTRL_SET_NODEADDR, 0, 0, &spw_config::nodeaddr, 0},
      {"NodeAddress255", SPACEWIRE_IOCTRL_SET_NODEADDR, 255, 0, &spw_config::nodeaddr, 255},
      {"NodeAddress256", SPACEWIRE_IOCTRL_SET_NODEADDR, 256, errnos::einval, &spw_config::nodeaddr,
       254},
      {"NodeAddressAllOnes", SPACEWIRE_IOCTRL_SET_NODEADDR, 0xffffffffu, errnos::einval,
       &spw_config::nodeaddr, 254},
      {"RxBlock1", SPACEWIRE_IOCTRL_SET_RXBLOCK, 1, 0, &spw_config::rx_blocking, 1},
      {"RxBlock0", SPACEWIRE_IOCTRL_SET_RXBLOCK, 0, 0, &spw_config::rx_blocking, 0},
      {"RxBlock2", SPACEWIRE_IOCTRL_SET_RXBLOCK, 2, errnos::einval, &spw_config::rx_blocking, 0},
      {"ClockDivisor0", SPACEWIRE_IOCTRL_SET_CLKDIV, 0, 0, &spw_config::clkdiv, 0},
      {"ClockDivisor255", SPACEWIRE_IOCTRL_SET_CLKDIV, 255, 0, &spw_config::clkdiv, 255},
      {"ClockDivisor256", SPACEWIRE_IOCTRL_SET_CLKDIV, 256, errnos::einval, &spw_config::clkdiv, 9},
      {"TxBlock1", SPACEWIRE_IOCTRL_SET_TXBLOCK, 1, 0, &spw_config::tx_blocking, 1},
      {"TxBlock2", SPACEWIRE_IOCTRL_SET_TXBLOCK, 2, errnos::einval, &spw_config::tx_blocking, 0},
      {"LinkStatusNull", SPACEWIRE_IOCTRL_GET_LINK_STATUS, 0, errnos::einval, nullptr, 0},
      {"ConfigNull", SPACEWIRE_IOCTRL_GET_CONFIG, 0, errnos::einval, nullptr, 0},
      {"StartWithoutRun", SPACEWIRE_IOCTRL_START, 0, errnos::etimedout, nullptr, 0},
      {"StopWhenNotStarted", SPACEWIRE_IOCTRL_STOP, 0, errnos::einval, nullptr, 0},
      {"Unknown0", 0, 0, errnos::einval, nullptr, 0},
      {"Unknown3", 3, 0, errnos::einval, nullptr, 0},
      {"Unknown24", 24, 0, errnos::einval, nullptr, 0},
      {"Unknown66", 66, 0, errnos::einval, nullptr, 0},
  };
  // Only the low 32 bits of the pointer carry a setter's integer.
  if (sizeof(std::uintptr_t) > 4) {
    const std::uintptr_t above_32_bits_and_7 =
        (std::uintptr_t{1} << (4 * sizeof(std::uintptr_t))) | 7;
    cases.push_back({"NodeAddressLow32Bits", SPACEWIRE_IOCTRL_SET_NODEADDR, above_32_bits_and_7, 0,
                     &spw_config::nodeaddr, 7});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Requests, LinkDriverRequests, ::testing::ValuesIn(request_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- start and stop ---------------------------------------------------------------

TEST(LinkDriverStart, FailsWithEtimedoutUntilBothEndsAreStartedThenStopLeavesTheLinkInRun) {
  const auto run = run_on_board(
      [] {
        const int tx = open_link(0);
        // Alone, the link never comes up: attempts until the next clock tick.
        const std::uint64_t until = board::Board::current().ticks_since_boot() + 1;
        int attempts = 0;
        while (board::Board::current().ticks_since_boot() < until) {
          ASSERT_EQ(-1, control(tx, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}));
          ASSERT_EQ(errnos::etimedout, error_number());
          ASSERT_NE(kRun, link_status(tx));
          ++attempts;
          target_sched_yield();
        }
        EXPECT_GE(attempts, 1);
        // read and write are refused before a successful start.
        char buffer[4] = {2, 0, 0, 0};
        EXPECT_EQ(-1, target_write(tx, buffer, 4));
        EXPECT_EQ(errnos::einval, error_number());
        EXPECT_EQ(-1, target_read(tx, buffer, 4));
        EXPECT_EQ(errnos::einval, error_number());

        // Opening the far end starts its link: the link comes up, whether or
        // not the far end has made its start request.
        const int rx = open_link(1);
        ASSERT_TRUE(bring_up(tx));
        EXPECT_EQ(kRun, link_status(tx));
        EXPECT_EQ(-1, control(tx, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}));
        EXPECT_EQ(errnos::einval, error_number());
        EXPECT_EQ(0, control(rx, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}));

        EXPECT_EQ(0, control(tx, SPACEWIRE_IOCTRL_STOP, std::uintptr_t{0}));
        EXPECT_EQ(kRun, link_status(tx));
        EXPECT_EQ(kRun, link_status(rx));
        EXPECT_EQ(-1, control(tx, SPACEWIRE_IOCTRL_STOP, std::uintptr_t{0}));
        EXPECT_EQ(errnos::einval, error_number());
        EXPECT_EQ(-1, target_write(tx, buffer, 4));
        EXPECT_EQ(errnos::einval, error_number());
        EXPECT_EQ(-1, target_read(tx, buffer, 4));
        EXPECT_EQ(errnos::einval, error_number());
        // In Run, the start request succeeds at once, and the link carries packets.
        EXPECT_EQ(0, control(tx, SPACEWIRE_IOCTRL_START, std::uintptr_t{0}));
        EXPECT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
        buffer[0] = static_cast<char>(254);
        EXPECT_EQ(4, target_write(tx, buffer, 4));
        EXPECT_EQ(3, target_read(rx, buffer, 4));
      },
      link_test::board_with_link_driver());
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

struct StartWait {
  const char* name;
  bool far_end_open;
  std::uint32_t timeout_ticks;
  int error;            // 0: success
  std::uint64_t ticks;  // clock ticks that the request took
};

void PrintTo(const StartWait& c, std::ostream* out) { *out << c.name; }

class LinkDriverStartWait : public ::testing::TestWithParam<StartWait> {};

// START with a time-out waits in the driver for Run, up to that many ticks.
TEST_P(LinkDriverStartWait, WaitsForRunUpToItsTimeOut) {
  const StartWait& c = GetParam();
  int result = 0;
  int error = 0;
  std::uint64_t ticks = 0;
  std::uint32_t status = 0;
  const auto run = run_on_board(
      [&] {
        // Start on a tick, so that the ticks counted are whole.
        link_test::sleep_ms(10);
        const int fd = open_link(0);
        if (c.far_end_open) {
          ASSERT_GE(open_link(1), 0);
        }
        board::Board& board = board::Board::current();
        const std::uint64_t before = board.ticks_since_boot();
        result = control(fd, SPACEWIRE_IOCTRL_START, std::uintptr_t{c.timeout_ticks});
        error = error_number();
        ticks = board.ticks_since_boot() - before;
        status = link_status(fd);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  if (c.error == 0) {
    EXPECT_EQ(0, result);
    EXPECT_EQ(kRun, status);
  } else {
    EXPECT_EQ(-1, result);
    EXPECT_EQ(c.error, error);
    EXPECT_NE(kRun, status);
  }
  EXPECT_EQ(c.ticks, ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Start, LinkDriverStartWait,
    ::testing::Values(
        // The link needs 23.6 us from the second open: well within the first tick.
        StartWait{"BothOpenRunComesWithinATick", true, 5, 0, 0},
        StartWait{"BothOpenNoWaiting", true, 0, errnos::etimedout, 0},
        StartWait{"FarEndClosedTimesOutAfter7Ticks", false, 7, errnos::etimedout, 7}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- read and write -------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::size_t packet_length;
  std::vector<std::size_t> read_sizes;
  std::vector<int> results;  // bytes each read gives; -1 for EBUSY
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class LinkDriverRead : public ::testing::TestWithParam<ReadCase> {};

// One packet on a link in Run, read without blocking: the destination address
// is not delivered, a long packet comes over several reads, and the bytes are
// the packet's own, in order.
TEST_P(LinkDriverRead, DeliversOnePacketLessItsAddressOverItsReads) {
  const ReadCase& c = GetParam();
  std::vector<int> results;
  std::vector<std::uint8_t> delivered;
  const auto packet = packet_of(c.packet_length, 254);
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(static_cast<int>(c.packet_length), write_packet(tx, packet));
        for (std::size_t size : c.read_sizes) {
          std::vector<std::uint8_t> buffer(size);
          const int got = target_read(rx, buffer.data(), size);
          results.push_back(got == -1 && error_number() == errnos::ebusy ? -1 : got);
          if (got > 0) {
            delivered.insert(delivered.end(), buffer.begin(), buffer.begin() + got);
          }
        }
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(c.results, results);
  EXPECT_EQ(std::vector<std::uint8_t>(packet.begin() + 1, packet.end()), delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Read, LinkDriverRead,
    ::testing::Values(ReadCase{"TestPacket", 14, {13, 13}, {13, -1}},
                      ReadCase{
                          "ThirtyBytesReadThirteenAtATime", 30, {13, 13, 13, 13}, {13, 13, 3, -1}},
                      ReadCase{"AddressOnlyDeliversNothing", 1, {13}, {-1}},
                      ReadCase{"Largest", 1024, {4096, 1}, {1023, -1}},
                      ReadCase{"OneByteReads", 4, {1, 1, 1, 1}, {1, 1, 1, -1}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LinkDriverRead, AnAddressOnlyPacketIsPassedOverForTheNextOne) {
  std::vector<int> results;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(1, write_packet(tx, packet_of(1, 254)));
        ASSERT_EQ(5, write_packet(tx, packet_of(5, 254, 40)));
        std::uint8_t buffer[8];
        results.push_back(target_read(rx, buffer, sizeof buffer));
        results.push_back(buffer[0]);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ((std::vector<int>{4, packet_of(5, 254, 40)[1]}), results);
}

TEST(LinkDriverWrite, WritesOf1To1024BytesAreOnePacketEachAndOthersAreRefused) {
  const auto run = run_on_board(
      [] {
        auto [tx, rx] = connected_pair();
        std::vector<std::uint8_t> buffer(1025, 254);
        for (std::size_t length : {std::size_t{0}, std::size_t{1025}}) {
          EXPECT_EQ(-1, target_write(tx, buffer.data(), length)) << length;
          EXPECT_EQ(errnos::einval, error_number()) << length;
        }
        EXPECT_EQ(0u, link_test::statistics(0).packets_sent);
        EXPECT_EQ(1024, target_write(tx, buffer.data(), 1024));
        EXPECT_EQ(1, target_write(tx, buffer.data(), 1));
        EXPECT_EQ(2u, link_test::statistics(0).packets_sent);
        link_test::sleep_ms(10);
        EXPECT_EQ(2u, link_test::statistics(1).packets_received);
        (void)rx;
      },
      link_test::board_with_link_driver());
  EXPECT_EQ(0, run.exit_status) << run.kernel;
}

// Regression: counts were cut to their low 32 bits, so that a write of 2^32 + 14
// bytes sent a 14-byte packet and a read of 2^32 bytes gave 0. The driver sees
// the count whole: it refuses a write longer than a packet may be and reads at
// most what is left of the packet. Counts beyond 32 bits exist only where size_t
// is wider than that (not on the 32-bit SPARC build).
TEST(LinkDriverCounts, AreTakenWhole) {
  std::vector<std::size_t> counts{SIZE_MAX, std::size_t{1025}};
  if (sizeof(std::size_t) > 4) {
    const std::size_t bit_32 = std::size_t{1} << 16 << 16;
    counts.insert(counts.end(), {bit_32, bit_32 + 1, bit_32 + 14});
  }
  struct Outcome {
    std::size_t count;
    int written;
    int write_error;
    std::uint32_t packets_sent;
    int read;
  };
  std::vector<Outcome> outcomes;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        const std::vector<std::uint8_t> packet = packet_of(14, 254);
        char received[16];
        for (const std::size_t count : counts) {
          Outcome outcome{count, target_write(tx, packet.data(), count), 0, 0, 0};
          outcome.write_error = outcome.written == -1 ? error_number() : 0;
          outcome.packets_sent = link_test::statistics(0).packets_sent;
          // A packet of the right length, read with the count under test.
          ASSERT_EQ(14, write_packet(tx, packet));
          outcome.read = target_read(rx, received, count);
          outcomes.push_back(outcome);
        }
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  ASSERT_EQ(counts.size(), outcomes.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    SCOPED_TRACE("count " + std::to_string(o.count));
    EXPECT_EQ(-1, o.written);
    EXPECT_EQ(errnos::einval, o.write_error);
    EXPECT_EQ(i, o.packets_sent);  // only the well-formed packets before it
    EXPECT_EQ(13, o.read);
  }
}

// With transmit blocking on, write returns when the packet has left; with it
// off, at once, and the packet leaves afterwards.
TEST(LinkDriverWrite, TransmitBlockingDecidesWhetherWriteWaitsForThePacketToLeave) {
  std::vector<std::uint32_t> sent_at_return;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        for (std::uintptr_t blocking : {0u, 1u}) {
          ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, blocking));
          const std::uint32_t before = link_test::statistics(0).packets_sent;
          ASSERT_EQ(500, write_packet(tx, packet_of(500, 254)));
          sent_at_return.push_back(link_test::statistics(0).packets_sent - before);
          char buffer[600];
          ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
          ASSERT_EQ(499, target_read(rx, buffer, sizeof buffer));
        }
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ((std::vector<std::uint32_t>{0, 1}), sent_at_return);
}

TEST(LinkDriverRead, APacketOverTheReceiveLimitIsTruncatedAndCounted) {
  std::vector<int> results;
  spw_stats stats{};
  const auto long_packet = packet_of(1100, 254, 5);
  const auto next = packet_of(20, 254, 6);
  std::vector<std::uint8_t> first(1100);
  std::vector<std::uint8_t> second(100);
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        // The driver writes at most 1024 bytes; the controller itself sends more.
        board::Board::current().spacewire().controller(0).queue_packet(long_packet);
        ASSERT_EQ(20, write_packet(tx, next));
        results.push_back(target_read(rx, first.data(), first.size()));
        results.push_back(target_read(rx, second.data(), second.size()));
        stats = link_test::statistics(1);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ((std::vector<int>{1023, 19}), results);
  EXPECT_TRUE(std::equal(long_packet.begin() + 1, long_packet.begin() + 1024, first.begin()));
  EXPECT_TRUE(std::equal(next.begin() + 1, next.end(), second.begin()));
  EXPECT_EQ(1u, stats.rx_truncated);
  EXPECT_EQ(2u, stats.packets_received);
}

TEST(LinkDriverRead, APacketForAnotherNodeAddressIsDroppedAndCounted) {
  std::vector<int> results;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        char buffer[32];
        ASSERT_EQ(10, write_packet(tx, packet_of(10, 7)));
        results.push_back(target_read(rx, buffer, sizeof buffer));
        results.push_back(error_number());
        results.push_back(static_cast<int>(link_test::statistics(1).invalid_address));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_NODEADDR, std::uintptr_t{7}));
        ASSERT_EQ(10, write_packet(tx, packet_of(10, 7)));
        results.push_back(target_read(rx, buffer, sizeof buffer));
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ((std::vector<int>{-1, errnos::ebusy, 1, 9}), results);
}

// ---- waits that let the other task run ------------------------------------------

TEST(LinkDriverWait, ABlockingReadLetsTheOtherTaskRunAndWakesWhenThePacketComes) {
  std::vector<std::string> trace;
  const auto run = run_on_board(
      [&] {
        const int tx = open_link(0);
        const int rx = open_link(1);
        ASSERT_TRUE(bring_up(tx));
        ASSERT_TRUE(bring_up(rx));
        ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        link_test::run_tasks({
            [&] {
              char buffer[16];
              trace.push_back("receiver reads");
              const int got = target_read(rx, buffer, 13);
              trace.push_back("receiver got " + std::to_string(got));
            },
            [&] {
              trace.push_back("sender runs");
              link_test::sleep_ms(20);
              trace.push_back("sender writes");
              const int sent = write_packet(tx, packet_of(14, 254));
              trace.push_back("sender wrote " + std::to_string(sent));
            },
        });
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  // The sender's write returns before the receiver's read: the EOP leaves the
  // sender before the receiver has written the packet back.
  EXPECT_EQ((std::vector<std::string>{"receiver reads", "sender runs", "sender writes",
                                      "sender wrote 14", "receiver got 13"}),
            trace);
}

// A board that stops after 2 s of board time, so that a task left waiting for
// ever ends the run early (with status 0) and shows as a call that never returned.
board::testing::TestBoardOptions board_that_stops_soon() {
  auto options = link_test::board_with_link_driver();
  options.board.stop_at = 2 * board::kSecond;
  return options;
}

constexpr int kNeverReturned = -100;

// Closes the receiving end, so that it grants no more credit than its buffer
// holds: a packet longer than that stays on the wire.
void stall_the_far_end(int rx) { ASSERT_EQ(0, target_close(rx)); }

struct TwoWaitersCase {
  const char* name;
  bool writers;  // the two tasks write on vlink0; otherwise they read on vlink1
};

void PrintTo(const TwoWaitersCase& c, std::ostream* out) { *out << c.name; }

class LinkDriverTwoWaiters : public ::testing::TestWithParam<TwoWaitersCase> {};

// Regression: the driver kept one flag per semaphore, so an interrupt woke the
// first of two waiting tasks and forgot the second, which never returned.
TEST_P(LinkDriverTwoWaiters, TwoTasksWaitingOnOneChannelBothReturn) {
  const TwoWaitersCase& c = GetParam();
  int first = kNeverReturned;
  int second = kNeverReturned;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        const auto packet = packet_of(200, 254);
        auto waiter = [&, tx = tx, rx = rx](int& result) {
          std::vector<std::uint8_t> buffer(300);
          result =
              c.writers ? write_packet(tx, packet) : target_read(rx, buffer.data(), buffer.size());
        };
        std::vector<std::function<void()>> bodies{[&] { waiter(first); }, [&] { waiter(second); }};
        if (!c.writers) {
          bodies.push_back([&, tx = tx] {
            for (int i = 0; i < 2; ++i) {
              link_test::sleep_ms(10);
              ASSERT_EQ(200, write_packet(tx, packet));
            }
          });
        }
        link_test::run_tasks(bodies);
      },
      board_that_stops_soon());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  const int expected = c.writers ? 200 : 199;
  EXPECT_EQ(expected, first);
  EXPECT_EQ(expected, second);
}

INSTANTIATE_TEST_SUITE_P(Waits, LinkDriverTwoWaiters,
                         ::testing::Values(TwoWaitersCase{"Writers", true},
                                           TwoWaitersCase{"Readers", false}),
                         [](const auto& test) { return std::string(test.param.name); });

struct StoppedWhileWaiting {
  const char* name;
  bool writer;  // blocked in write on a full transmit queue; otherwise in read
  bool close;   // another task closes the device; otherwise it sends STOP
};

void PrintTo(const StoppedWhileWaiting& c, std::ostream* out) { *out << c.name; }

class LinkDriverStoppedWhileWaiting : public ::testing::TestWithParam<StoppedWhileWaiting> {};

// Regression: STOP and close left a task blocked in read or write waiting for
// ever; they wake it, and the call is refused because the device is stopped.
TEST_P(LinkDriverStoppedWhileWaiting, TheBlockedCallReturnsEinval) {
  const StoppedWhileWaiting& c = GetParam();
  int result = kNeverReturned;
  int error = 0;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        const int fd = c.writer ? tx : rx;
        if (c.writer) {
          // Fill the transmit queue without blocking, then block on it.
          stall_the_far_end(rx);
          ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{0}));
          const auto packet = packet_of(100, 254);
          int queued = 0;
          while (write_packet(tx, packet) == 100 && queued < 1000) {
            ++queued;
          }
          ASSERT_EQ(errnos::ebusy, error_number());
          ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{1}));
        }
        link_test::run_tasks({
            [&] {
              std::uint8_t buffer[100] = {254};
              result = c.writer ? target_write(fd, buffer, sizeof buffer)
                                : target_read(fd, buffer, sizeof buffer);
              error = error_number();
            },
            [&] {
              link_test::sleep_ms(20);
              if (c.close) {
                ASSERT_EQ(0, target_close(fd));
              } else {
                ASSERT_EQ(0, control(fd, SPACEWIRE_IOCTRL_STOP, std::uintptr_t{0}));
              }
            },
        });
      },
      board_that_stops_soon());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(-1, result);
  EXPECT_EQ(errnos::einval, error);
}

INSTANTIATE_TEST_SUITE_P(Waits, LinkDriverStoppedWhileWaiting,
                         ::testing::Values(StoppedWhileWaiting{"ReadThenStop", false, false},
                                           StoppedWhileWaiting{"ReadThenClose", false, true},
                                           StoppedWhileWaiting{"WriteThenStop", true, false},
                                           StoppedWhileWaiting{"WriteThenClose", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// Closing wakes a START that waits for Run too: it is refused at once rather
// than going on waiting on a closed device until its time-out.
TEST(LinkDriverWait, AStartWaitingForRunOnADeviceClosedMeanwhileIsRefusedWithEinval) {
  int result = kNeverReturned;
  int error = 0;
  std::uint64_t ticks = 0;
  const auto run = run_on_board(
      [&] {
        const int fd = open_link(0);  // the far end stays closed: no Run
        ASSERT_GE(fd, 0);
        link_test::run_tasks({
            [&] {
              board::Board& board = board::Board::current();
              const std::uint64_t before = board.ticks_since_boot();
              result = control(fd, SPACEWIRE_IOCTRL_START, std::uintptr_t{100});
              error = error_number();
              ticks = board.ticks_since_boot() - before;
            },
            [&] {
              link_test::sleep_ms(20);
              ASSERT_EQ(0, target_close(fd));
            },
        });
      },
      board_that_stops_soon());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(-1, result);
  EXPECT_EQ(errnos::einval, error);
  EXPECT_LT(ticks, 100u);
}

// Regression: reopening reset the controller's transmit tickets, so a writer
// waiting for a packet that the reset aborted took it for one not yet sent and
// never returned. It gets EIO: the packet did not leave whole.
TEST(LinkDriverWait, AWriterWaitingWhileAnotherTaskReopensTheDeviceGetsEio) {
  int result = kNeverReturned;
  int error = 0;
  int reopened = -1;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        stall_the_far_end(rx);
        link_test::run_tasks({
            [&, tx = tx] {
              const auto packet = packet_of(200, 254);
              result = write_packet(tx, packet);
              error = error_number();
            },
            [&, tx = tx] {
              link_test::sleep_ms(20);
              ASSERT_EQ(0, target_close(tx));
              reopened = open_link(0);
            },
        });
      },
      board_that_stops_soon());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_GE(reopened, 0);
  EXPECT_EQ(-1, result);
  EXPECT_EQ(errnos::eio, error);
}

// Regression: the interrupt handler released the wait semaphore with a
// dispatch, so a more urgent task woken by it ran in the middle of the board's
// event loop. It is made ready there and runs once the handler has returned.
TEST(LinkDriverWait, ATaskWokenByTheInterruptRunsAfterTheHandlerHasReturned) {
  bool in_handler = false;
  bool woken_in_handler = true;
  int got = kNeverReturned;
  const auto run = run_on_board(
      [&] {
        auto [tx, rx] = connected_pair();
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        board::Board& board = board::Board::current();
        board::SpaceWireChannel& channel = *board::spacewire_channel(board.drivers(), 1);
        board.spacewire().controller(1).set_interrupt_handler([&] {
          in_handler = true;
          channel.interrupt();
          in_handler = false;
        });
        link_test::run_tasks(
            {
                [&, rx = rx] {
                  char buffer[16];
                  got = target_read(rx, buffer, sizeof buffer);
                  woken_in_handler = in_handler;
                },
                // Less urgent: the events run in its kernel entries.
                [&, tx = tx] {
                  ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{0}));
                  ASSERT_EQ(14, write_packet(tx, packet_of(14, 254)));
                  for (int i = 0; i < 1000000 && got == kNeverReturned; ++i) {
                    link_status(tx);
                  }
                },
            },
            {1, 2});
      },
      board_that_stops_soon());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_EQ(13, got);
  EXPECT_FALSE(woken_in_handler);
}

class LinkDriverFlowControl : public ::testing::TestWithParam<bool> {};

// The receiver sleeps before it reads anything: its descriptors and its buffer
// fill, it grants no more credit, and the sender waits in write (blocking) or
// is refused with EBUSY (not blocking) until the receiver reads again. Every
// packet then arrives once, in order.
TEST_P(LinkDriverFlowControl, AReceiverThatDoesNotReadMakesTheSenderWaitAndNothingIsLost) {
  const bool blocking = GetParam();
  constexpr int kPackets = 400;
  int written_when_receiver_wakes = -1;
  int refusals = 0;
  int written = 0;
  std::vector<int> received;
  spw_stats tx_stats{};
  spw_stats rx_stats{};
  const auto run = run_on_board(
      [&] {
        const int tx = open_link(0);
        const int rx = open_link(1);
        ASSERT_TRUE(bring_up(tx));
        ASSERT_TRUE(bring_up(rx));
        ASSERT_EQ(0, control(tx, SPACEWIRE_IOCTRL_SET_TXBLOCK, std::uintptr_t{blocking}));
        ASSERT_EQ(0, control(rx, SPACEWIRE_IOCTRL_SET_RXBLOCK, std::uintptr_t{1}));
        link_test::run_tasks({
            [&] {
              for (written = 0; written < kPackets;) {
                std::uint8_t packet[100] = {254, static_cast<std::uint8_t>(written),
                                            static_cast<std::uint8_t>(written >> 8)};
                if (target_write(tx, packet, sizeof packet) == 100) {
                  ++written;
                } else {
                  ASSERT_EQ(errnos::ebusy, error_number());
                  ++refusals;
                  link_test::sleep_ms(10);
                }
              }
            },
            [&] {
              link_test::sleep_ms(1000);
              written_when_receiver_wakes = written;
              for (int i = 0; i < kPackets; ++i) {
                std::uint8_t buffer[200];
                ASSERT_EQ(99, target_read(rx, buffer, sizeof buffer));
                received.push_back(buffer[0] | buffer[1] << 8);
              }
            },
        });
        tx_stats = link_test::statistics(0);
        rx_stats = link_test::statistics(1);
      },
      link_test::board_with_link_driver());
  ASSERT_EQ(0, run.exit_status) << run.kernel;
  EXPECT_LT(written_when_receiver_wakes, kPackets);
  EXPECT_EQ(blocking, refusals == 0);
  std::vector<int> expected(kPackets);
  for (int i = 0; i < kPackets; ++i) {
    expected[i] = i;
  }
  EXPECT_EQ(expected, received);
  EXPECT_EQ(static_cast<std::uint32_t>(kPackets), tx_stats.packets_sent);
  EXPECT_EQ(static_cast<std::uint32_t>(kPackets), rx_stats.packets_received);
  EXPECT_EQ(0u, rx_stats.credit_err + rx_stats.rx_eep_err + rx_stats.disconnect_err);
}

INSTANTIATE_TEST_SUITE_P(TransmitBlocking, LinkDriverFlowControl, ::testing::Bool(),
                         [](const auto& test) { return test.param ? "On" : "Off"; });

// ---- start-up -----------------------------------------------------------------------

struct SemaphoreCase {
  const char* name;
  unsigned controllers;
  std::uint32_t semaphores;
  int exit_status;
  const char* kernel;  // what the kernel message port shows, in part
};

void PrintTo(const SemaphoreCase& c, std::ostream* out) { *out << c.name; }

class LinkDriverSemaphores : public ::testing::TestWithParam<SemaphoreCase> {};

// Two wait semaphores per controller, created at start-up and counted against
// the configured limit: a board whose limit refuses one stops before its first
// task runs; otherwise no semaphore is left over.
TEST_P(LinkDriverSemaphores, AreCountedAgainstTheConfiguredLimit) {
  const SemaphoreCase& c = GetParam();
  bool init_ran = false;
  rtems_status_code another = RTEMS_SUCCESSFUL;
  auto options = link_test::board_with_link_driver(c.controllers);
  options.maximum_semaphores = c.semaphores;
  const auto run = run_on_board(
      [&] {
        init_ran = true;
        rtems_id id = 0;
        another = rtems_semaphore_create(rtems_build_name('E', 'X', 'T', 'R'), 0,
                                         RTEMS_COUNTING_SEMAPHORE, 0, &id);
        EXPECT_GE(open_link(c.controllers - 1), 0);
      },
      options);
  EXPECT_EQ(c.exit_status, run.exit_status);
  EXPECT_NE(std::string::npos, run.kernel.find(c.kernel)) << run.kernel;
  EXPECT_EQ(c.exit_status == 0, init_ran);
  if (init_ran) {
    EXPECT_EQ(RTEMS_TOO_MANY, another);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, LinkDriverSemaphores,
    ::testing::Values(
        SemaphoreCase{"TwoControllersFourSemaphores", 2, 4, 0, ""},
        SemaphoreCase{"ThreeControllersSixSemaphores", 3, 6, 0, ""},
        SemaphoreCase{"ThreeControllersFourSemaphores", 3, 4, 3,
                      "SpaceWire link driver: cannot create the wait semaphores of /dev/vlink2: 3 "
                      "link controllers need 6 semaphores and the configuration allows 4\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
