// The link controller model on its own: two controllers on the in-memory cable,
// or one facing a scripted far end, driven event by event on a virtual clock.
// The link state machine's timing and the packet timing are asserted in exact
// board times, derived from the modelled clocks: 6.4 us in Error-reset, 12.8 us
// in Error-wait, a NULL of 8 bits and FCTs of 4 bits at 10 Mbit/s during
// start-up, data characters of 10 bits and an EOP of 4 in Run.
#include "models/link_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "models/link_timing.h"
#include "models/loop_cable.h"

namespace {

using board::BoardTime;
using board::kMicrosecond;
using board::kNanosecond;
using board::LinkController;
using board::LinkState;
using board::LinkToken;
using board::LinkTokenKind;
using board::PacketEnd;

constexpr BoardTime us(double microseconds) {
  return static_cast<BoardTime>(microseconds * 1000.0 + 0.5);
}

struct Transition {
  int controller;
  LinkState state;
  BoardTime when;
  bool operator==(const Transition&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Transition& t) {
  return out << "{" << t.controller << ", state " << static_cast<int>(t.state) << ", " << t.when
             << " ns}";
}

// Two controllers, joined by the in-memory cable unless `joined` is false, and
// a record of every link state change.
class LinkBench {
 public:
  explicit LinkBench(bool joined = true)
      : a_(events_, clock_), b_(events_, clock_), cable_(a_, b_) {
    if (joined) {
      a_.attach(&cable_.a_end());
      b_.attach(&cable_.b_end());
    }
    seen_[0] = a_.link_state();
    seen_[1] = b_.link_state();
  }

  LinkController& a() { return a_; }
  LinkController& b() { return b_; }
  BoardTime now() { return clock_.now(); }

  // Runs every event up to and including board time `until`.
  void run_until(BoardTime until) {
    for (;;) {
      const auto next = events_.next_time();
      if (!next || *next > until) {
        break;
      }
      clock_.idle_until(*next);
      events_.run_due(*next);
      record();
    }
    clock_.idle_until(until);
  }
  // Runs until `done` holds after an event; false if it never does before `limit`.
  template <typename Done>
  bool run_until_true(Done done, BoardTime limit) {
    while (!done()) {
      const auto next = events_.next_time();
      if (!next || *next > limit) {
        return false;
      }
      clock_.idle_until(*next);
      events_.run_due(*next);
      record();
    }
    return true;
  }

  // Changes from driver-side calls made between events.
  void record() {
    LinkController* controllers[2] = {&a_, &b_};
    for (int i = 0; i < 2; ++i) {
      if (controllers[i]->link_state() != seen_[i]) {
        seen_[i] = controllers[i]->link_state();
        transitions_.push_back({i, seen_[i], clock_.now()});
      }
    }
  }
  const std::vector<Transition>& transitions() const { return transitions_; }

  // Both ends started at board time 0, in Run at 22.8 us.
  void bring_up() {
    a_.set_link_start(true);
    b_.set_link_start(true);
    run_until(us(30));
    ASSERT_EQ(LinkState::run, a_.link_state());
    ASSERT_EQ(LinkState::run, b_.link_state());
    a_.set_dma_enabled(true);
    b_.set_dma_enabled(true);
  }

 private:
  board::BoardClock clock_{board::ClockMode::virtual_time};
  board::EventScheduler events_;
  LinkController a_;
  LinkController b_;
  board::LoopCable cable_;
  LinkState seen_[2];
  std::vector<Transition> transitions_;
};

std::vector<std::uint8_t> packet_of(std::size_t length, std::uint8_t address,
                                    std::uint8_t seed = 0) {
  std::vector<std::uint8_t> packet(length);
  for (std::size_t i = 0; i < length; ++i) {
    packet[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  packet[0] = address;
  return packet;
}

constexpr auto ER = LinkState::error_reset;
constexpr auto EW = LinkState::error_wait;
constexpr auto RD = LinkState::ready;
constexpr auto ST = LinkState::started;
constexpr auto CN = LinkState::connecting;
constexpr auto RN = LinkState::run;

TEST(LinkStateMachine, PowerOnResetEndsInReadyAfter6_4And12_8Microseconds) {
  LinkBench bench;
  EXPECT_EQ(ER, bench.a().link_state());
  bench.run_until(us(100));
  const std::vector<Transition> expected{
      {0, EW, us(6.4)}, {1, EW, us(6.4)}, {0, RD, us(19.2)}, {1, RD, us(19.2)}};
  EXPECT_EQ(expected, bench.transitions());
}

struct StartCase {
  const char* name;
  BoardTime start_a;  // when each end's link start is set; -1: never
  BoardTime start_b;
  bool joined;
  BoardTime until;
  std::vector<Transition> expected;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class LinkStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LinkStart, ReachesEachStateAtItsBoardTime) {
  const StartCase& c = GetParam();
  LinkBench bench(c.joined);
  bench.run_until(us(19.2));  // both in Ready since power-on
  const std::size_t skip = bench.transitions().size();
  struct Start {
    BoardTime when;
    LinkController* controller;
  };
  std::vector<Start> starts;
  if (c.start_a >= 0) starts.push_back({c.start_a, &bench.a()});
  if (c.start_b >= 0) starts.push_back({c.start_b, &bench.b()});
  std::sort(starts.begin(), starts.end(), [](auto& x, auto& y) { return x.when < y.when; });
  for (const Start& start : starts) {
    bench.run_until(start.when);
    start.controller->set_link_start(true);
    bench.record();
  }
  bench.run_until(c.until);
  const std::vector<Transition> seen(bench.transitions().begin() + static_cast<long>(skip),
                                     bench.transitions().end());
  EXPECT_EQ(c.expected, seen);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, LinkStart,
    ::testing::Values(
        // Both started in Ready: NULLs take 0.8 us, the 7 FCTs of the empty
        // receive buffer 2.8 us more.
        StartCase{"BothTogether",
                  us(20),
                  us(20),
                  true,
                  us(40),
                  {{0, ST, us(20)},
                   {1, ST, us(20)},
                   {0, CN, us(20.8)},
                   {1, CN, us(20.8)},
                   {0, RN, us(23.6)},
                   {1, RN, us(23.6)}}},
        // The far end in Ready has seen the NULLs: it passes through Started to
        // Connecting at once; its NULL (0.8 us) and FCTs (2.8 us) follow each
        // other on its line.
        StartCase{"FarEndLater",
                  us(20),
                  us(25),
                  true,
                  us(40),
                  {{0, ST, us(20)},
                   {1, CN, us(25)},
                   {0, CN, us(25.8)},
                   {0, RN, us(28.6)},
                   {1, RN, us(28.6)}}},
        // Alone, an end times out of Started after 12.8 us; the far end notices
        // the silent line 840 ns later and resets too.
        StartCase{"FarEndNeverStarts",
                  us(20),
                  -1,
                  true,
                  us(66),
                  {{0, ST, us(20)},
                   {0, ER, us(32.8)},
                   {1, ER, us(33.64)},
                   {0, EW, us(39.2)},
                   {1, EW, us(40.04)},
                   {0, ST, us(52)},
                   {1, RD, us(52.84)},
                   {0, ER, us(64.8)},
                   {1, ER, us(65.64)}}},
        // Unconnected: the same cycle of 32 us, and nothing at the other controller.
        StartCase{"Unconnected",
                  us(20),
                  -1,
                  false,
                  us(86),
                  {{0, ST, us(20)},
                   {0, ER, us(32.8)},
                   {0, EW, us(39.2)},
                   {0, ST, us(52)},
                   {0, ER, us(64.8)},
                   {0, EW, us(71.2)},
                   {0, ST, us(84)}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LinkStateMachine, LinkDisableTakesBothEndsDownAndReenableBringsThemBack) {
  LinkBench bench;
  bench.bring_up();
  const std::size_t skip = bench.transitions().size();
  bench.a().set_link_disabled(true);
  bench.record();
  bench.run_until(us(60));
  const BoardTime t = us(30);
  // A rests in Ready while disabled; B, whose link start is set, cycles.
  std::vector<Transition> expected{{0, ER, t},
                                   {1, ER, t + us(0.84)},
                                   {0, EW, t + us(6.4)},
                                   {1, EW, t + us(7.24)},
                                   {0, RD, t + us(19.2)},
                                   {1, ST, t + us(20.04)}};
  std::vector<Transition> seen(bench.transitions().begin() + static_cast<long>(skip),
                               bench.transitions().end());
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(1u, bench.b().stats().disconnect_err);
  bench.a().set_link_disabled(false);
  EXPECT_TRUE(bench.run_until_true(
      [&] { return bench.a().link_state() == RN && bench.b().link_state() == RN; }, us(200)));
}

// ---- packets ----------------------------------------------------------------------

struct PacketTimingCase {
  std::size_t length;
  std::uint32_t divisor;
  BoardTime wire_time;  // from the write to the EOP leaving
};

void PrintTo(const PacketTimingCase& c, std::ostream* out) {
  *out << c.length << " bytes at divisor " << c.divisor;
}

class PacketTiming : public ::testing::TestWithParam<PacketTimingCase> {};

// The sender's descriptor completes when the EOP leaves; the receiver's packet
// is written back 400 ns later. Credit comes back as fast as the data goes, so
// a long packet takes its bits' time and no more.
TEST_P(PacketTiming, SentWhenTheEopLeavesAndReceivedAWritebackLater) {
  const PacketTimingCase& c = GetParam();
  LinkBench bench;
  bench.bring_up();
  bench.a().set_run_divisor(c.divisor);
  const BoardTime start = bench.now();
  const auto packet = packet_of(c.length, 254);
  const auto ticket = bench.a().queue_packet(packet);
  ASSERT_TRUE(bench.run_until_true(
      [&] { return bench.a().transmit_result(ticket) != LinkController::TransmitResult::pending; },
      start + board::kSecond));
  EXPECT_EQ(LinkController::TransmitResult::sent, bench.a().transmit_result(ticket));
  EXPECT_EQ(start + c.wire_time, bench.now());
  EXPECT_EQ(nullptr, bench.b().received());
  ASSERT_TRUE(bench.run_until_true([&] { return bench.b().received() != nullptr; },
                                   start + board::kSecond));
  EXPECT_EQ(start + c.wire_time + 400 * kNanosecond, bench.now());
  EXPECT_EQ(packet, bench.b().received()->data);
  EXPECT_EQ(1u, bench.a().stats().packets_sent);
  EXPECT_EQ(1u, bench.b().stats().packets_received);
}

INSTANTIATE_TEST_SUITE_P(Timing, PacketTiming,
                         ::testing::Values(PacketTimingCase{14, 9, us(14.4)},
                                           PacketTimingCase{14, 0, us(1.44)},
                                           PacketTimingCase{1024, 0, us(102.44)},
                                           PacketTimingCase{1, 4, us(0.7)}),
                         [](const auto& test) {
                           return std::to_string(test.param.length) + "BytesDivisor" +
                                  std::to_string(test.param.divisor);
                         });

TEST(LinkFlowControl, AReceiverWithNoRoomStopsTheSenderAndLosesNothing) {
  LinkBench bench;
  bench.bring_up();
  bench.b().set_dma_enabled(false);  // the receiver takes nothing: its buffer of 56 fills
  std::vector<std::vector<std::uint8_t>> sent;
  for (std::uint8_t i = 0; i < 3; ++i) {
    sent.push_back(packet_of(100, 254, i));
    bench.a().queue_packet(sent.back());
  }
  bench.run_until(bench.now() + 10 * kMicrosecond * 1000);
  EXPECT_EQ(0u, bench.a().stats().packets_sent);
  EXPECT_EQ(nullptr, bench.b().received());
  EXPECT_EQ(RN, bench.a().link_state());
  EXPECT_EQ(RN, bench.b().link_state());
  bench.b().set_dma_enabled(true);
  for (const auto& packet : sent) {
    ASSERT_TRUE(bench.run_until_true([&] { return bench.b().received() != nullptr; },
                                     bench.now() + board::kSecond));
    EXPECT_EQ(packet, bench.b().received()->data);
    bench.b().release_received();
  }
  EXPECT_EQ(3u, bench.a().stats().packets_sent);
  EXPECT_EQ(3u, bench.b().stats().packets_received);
  const spw_stats& stats = bench.b().stats();
  EXPECT_EQ(0u, stats.credit_err + stats.rx_eep_err + stats.rx_truncated + stats.disconnect_err);
}

TEST(LinkReceive, APacketForAnotherNodeIsDroppedUnlessPromiscuous) {
  LinkBench bench;
  bench.bring_up();
  bench.b().set_node_address(2);
  const auto other = packet_of(20, 3);
  const auto mine = packet_of(20, 2);
  bench.a().queue_packet(other);
  bench.a().queue_packet(mine);
  ASSERT_TRUE(bench.run_until_true([&] { return bench.b().received() != nullptr; },
                                   bench.now() + board::kSecond));
  EXPECT_EQ(mine, bench.b().received()->data);
  bench.b().release_received();
  EXPECT_EQ(1u, bench.b().stats().invalid_address);

  bench.b().set_promiscuous(true);
  bench.a().queue_packet(other);
  ASSERT_TRUE(bench.run_until_true([&] { return bench.b().received() != nullptr; },
                                   bench.now() + board::kSecond));
  EXPECT_EQ(other, bench.b().received()->data);
  EXPECT_EQ(1u, bench.b().stats().invalid_address);
  EXPECT_EQ(2u, bench.b().stats().packets_received);
}

TEST(LinkReceive, APacketOverTheLimitIsTruncatedCountedAndTheNextArrivesWhole) {
  LinkBench bench;
  bench.bring_up();
  bench.b().set_receive_limit(16);
  const auto long_packet = packet_of(40, 254, 1);
  const auto short_packet = packet_of(16, 254, 2);
  bench.a().queue_packet(long_packet);
  bench.a().queue_packet(short_packet);
  ASSERT_TRUE(bench.run_until_true([&] { return bench.b().stats().packets_received == 2; },
                                   bench.now() + board::kSecond));
  const board::ReceivedPacket* first = bench.b().received();
  EXPECT_EQ(std::vector<std::uint8_t>(long_packet.begin(), long_packet.begin() + 16), first->data);
  EXPECT_TRUE(first->truncated);
  bench.b().release_received();
  EXPECT_EQ(short_packet, bench.b().received()->data);
  EXPECT_FALSE(bench.b().received()->truncated);
  EXPECT_EQ(1u, bench.b().stats().rx_truncated);
}

// The link goes down in the middle of a packet: the sender loses it, the
// receiver gets what arrived with an error end of packet, and the link comes
// back for the next packet.
TEST(LinkReceive, ALinkErrorInsideAPacketEndsItWithAnEep) {
  LinkBench bench;
  bench.bring_up();
  const auto cut = packet_of(1000, 254, 1);
  const auto next = packet_of(50, 254, 2);
  const auto cut_ticket = bench.a().queue_packet(cut);
  bench.a().queue_packet(next);
  bench.run_until(bench.now() + 500 * kMicrosecond);  // 500 characters at 10 Mbit/s
  bench.a().set_link_disabled(true);
  bench.a().set_link_disabled(false);
  ASSERT_TRUE(bench.run_until_true([&] { return bench.b().stats().packets_received == 2; },
                                   bench.now() + board::kSecond));
  EXPECT_EQ(LinkController::TransmitResult::aborted, bench.a().transmit_result(cut_ticket));
  const board::ReceivedPacket* first = bench.b().received();
  EXPECT_TRUE(first->eep);
  EXPECT_EQ(500u, first->data.size());
  EXPECT_EQ(std::vector<std::uint8_t>(cut.begin(), cut.begin() + 500), first->data);
  bench.b().release_received();
  EXPECT_EQ(next, bench.b().received()->data);
  EXPECT_EQ(1u, bench.a().stats().tx_link_err);
  EXPECT_EQ(1u, bench.a().stats().packets_sent);
  EXPECT_EQ(1u, bench.b().stats().rx_eep_err);
  EXPECT_EQ(1u, bench.b().stats().disconnect_err);
}

// ---- a far end that breaks the protocol ---------------------------------------

// A far end scripted by the test: it records what the controller sends.
class ScriptedEnd final : public board::CableEnd {
 public:
  void transmit(const LinkToken& token, BoardTime) override { sent.push_back(token.kind); }
  std::vector<LinkTokenKind> sent;
};

struct ProtocolFault {
  const char* name;
  std::vector<LinkToken> tokens;  // after the far end has connected
  std::uint32_t spw_stats::*counter;
};

void PrintTo(const ProtocolFault& c, std::ostream* out) { *out << c.name; }

class BrokenFarEnd : public ::testing::TestWithParam<ProtocolFault> {};

TEST_P(BrokenFarEnd, TakesTheLinkDownAndCountsTheError) {
  board::BoardClock clock{board::ClockMode::virtual_time};
  board::EventScheduler events;
  LinkController controller(events, clock);
  ScriptedEnd far;
  controller.attach(&far);
  controller.set_link_start(true);
  controller.set_dma_enabled(true);
  auto run_until = [&](BoardTime until) {
    while (events.next_time() && *events.next_time() <= until) {
      const BoardTime next = *events.next_time();
      clock.idle_until(next);
      events.run_due(next);
    }
    clock.idle_until(until);
  };
  run_until(us(19.2));
  ASSERT_EQ(ST, controller.link_state());
  controller.receive(LinkToken::nulls(), clock.now());
  run_until(us(20));
  controller.receive(LinkToken::fcts(1), clock.now());
  ASSERT_EQ(RN, controller.link_state());
  for (const LinkToken& token : GetParam().tokens) {
    controller.receive(token, clock.now());
  }
  run_until(clock.now() + kMicrosecond);
  EXPECT_EQ(ER, controller.link_state());
  EXPECT_EQ(LinkTokenKind::silence, far.sent.back());
  EXPECT_EQ(1u, controller.stats().*GetParam().counter);
}

const std::uint8_t kBytes[64] = {254};

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFarEnd,
    ::testing::Values(
        ProtocolFault{"CreditOverflow", {LinkToken::fcts(7)}, &spw_stats::credit_err},
        ProtocolFault{
            "DataBeyondCredit",
            {LinkToken::characters(std::span<const std::uint8_t>(kBytes, 57), PacketEnd::none)},
            &spw_stats::credit_err},
        ProtocolFault{"SilentLine", {LinkToken::silence()}, &spw_stats::disconnect_err}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
