// The board clock's real-time rules, against a host clock that this test keeps:
// when the host sleeps and until when, as a board is charged and waits. The
// board clock is built here with this file's host clock in place of the host's,
// so that every case is exact.
#include "time/board_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "host/host_time.h"

namespace {

using board::BoardClock;
using board::BoardTime;
using board::ClockMode;
using board::kMicrosecond;
using board::kMillisecond;
using board::kSecond;

// The host: its clock moves only when it sleeps or the test says it has computed.
// It starts at an arbitrary origin, as a monotonic clock does.
constexpr std::int64_t kOrigin = 5 * kSecond;
std::int64_t host_now = kOrigin;
std::vector<BoardTime> sleeps;       // until when, in board time
std::optional<BoardTime> signal_at;  // a signal ends the sleep in progress here
int signal_waits = 0;
std::optional<BoardTime> input_at;               // a socket becomes ready during a wait here
std::vector<std::optional<std::int64_t>> waits;  // host_wait's deadlines, host time

}  // namespace

namespace board {

std::int64_t host_monotonic_ns() { return host_now; }

bool host_sleep_until(std::int64_t deadline_ns) {
  sleeps.push_back(deadline_ns - kOrigin);
  if (signal_at && kOrigin + *signal_at < deadline_ns) {
    host_now = kOrigin + *signal_at;
    signal_at.reset();
    return false;
  }
  host_now = std::max(host_now, deadline_ns);
  return true;
}

void host_wait_for_signal() {
  ++signal_waits;
  host_now += 3 * kSecond;
}

HostWaitResult host_wait(std::span<HostWaitItem> items, std::optional<std::int64_t> deadline_ns) {
  waits.push_back(deadline_ns);
  if (!items.empty() && input_at && (!deadline_ns || kOrigin + *input_at < *deadline_ns)) {
    host_now = kOrigin + *input_at;
    input_at.reset();
    items.front().readable = true;
    return HostWaitResult::ready;
  }
  if (deadline_ns) {
    host_now = std::max(host_now, *deadline_ns);
    return HostWaitResult::deadline;
  }
  return HostWaitResult::signal;
}

}  // namespace board

namespace {

struct Charge {
  BoardTime duration;
};
struct Idle {
  BoardTime until;
};
struct HostComputes {
  BoardTime duration;
};
using Step = std::variant<Charge, Idle, HostComputes>;

class BoardClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_now = kOrigin;
    sleeps.clear();
    signal_at.reset();
    signal_waits = 0;
    input_at.reset();
    waits.clear();
  }
  static void run(BoardClock& clock, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const auto* charge = std::get_if<Charge>(&step)) {
        clock.charge(charge->duration);
      } else if (const auto* idle = std::get_if<Idle>(&step)) {
        clock.idle_until(idle->until);
      } else {
        host_now += std::get<HostComputes>(step).duration;
      }
    }
  }
};

constexpr BoardTime ms(double milliseconds) {
  return static_cast<BoardTime>(milliseconds * static_cast<double>(kMillisecond));
}

TEST_F(BoardClockTest, InRealTimeTheHostSleepsOnlyWhenTheBoardIsTooFarAhead) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<BoardTime> sleeps;  // until when, in board time
    BoardTime end;
  } cases[] = {
      {"charges up to the busy lead: no sleep", {Charge{ms(12)}, Charge{ms(8)}}, {}, ms(20)},
      {"a charge past the busy lead: a sleep until the board's time",
       {Charge{ms(12)}, Charge{ms(8) + 1}},
       {ms(20) + 1},
       ms(20) + 1},
      {"the host's own computing counts against the lead",
       {Charge{ms(15)}, HostComputes{ms(10)}, Charge{ms(14)}},
       {},
       ms(29)},
      {"a long wait ahead of the host: a sleep until its end", {Idle{ms(500)}}, {ms(500)}, ms(500)},
      {"a long wait that the host has passed already: no sleep",
       {HostComputes{ms(800)}, Idle{ms(500)}},
       {},
       ms(500)},
      {"a long wait ending within the slack of the host: no sleep",
       {HostComputes{ms(499)}, Idle{ms(500)}},
       {},
       ms(500)},
      {"short waits count as busy time",
       {Idle{ms(1)}, Charge{ms(18)}, Idle{ms(19.5)}, Idle{ms(20)}, Idle{ms(20.5)}},
       {ms(20.5)},
       ms(20.5)},
      // A pass of the link test: two lines, short waits for the link, three lines,
      // then the sleep to the next second: one host sleep.
      {"a pass of the link test",
       {Idle{kSecond}, Charge{ms(4.34)}, Charge{kMicrosecond}, Idle{kSecond + ms(4.35)},
        Charge{ms(1.04)}, Idle{kSecond + ms(5.4)}, Charge{ms(11.4)}, Idle{2 * kSecond}},
       {kSecond, 2 * kSecond},
       2 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    BoardClock clock(ClockMode::real);
    run(clock, c.steps);
    EXPECT_EQ(c.sleeps, sleeps);
    EXPECT_EQ(c.end, clock.now());
  }
}

TEST_F(BoardClockTest, ASignalEndsTheSleepOfAWaitAtTheHostsTime) {
  BoardClock clock(ClockMode::real);
  clock.charge(ms(3));
  signal_at = ms(200);
  clock.idle_until(kSecond);
  EXPECT_EQ(std::vector<BoardTime>{kSecond}, sleeps);
  EXPECT_EQ(ms(200), clock.now());  // not the wait's end: the host is only there
  clock.idle_until(kSecond);        // the idle loop goes on waiting
  EXPECT_EQ((std::vector<BoardTime>{kSecond, kSecond}), sleeps);
  EXPECT_EQ(kSecond, clock.now());
}

TEST_F(BoardClockTest, ASignalEndsTheSleepOfABusyBoardWithoutChangingItsTime) {
  BoardClock clock(ClockMode::real);
  signal_at = ms(2);
  clock.charge(ms(25));
  EXPECT_EQ(std::vector<BoardTime>{ms(25)}, sleeps);
  EXPECT_EQ(ms(25), clock.now());
}

TEST_F(BoardClockTest, WaitingForASignalBringsARealTimeBoardToTheHostsTime) {
  const struct {
    ClockMode mode;
    BoardTime end;
  } cases[] = {{ClockMode::real, 3 * kSecond}, {ClockMode::virtual_time, ms(7)}};
  for (const auto& c : cases) {
    SetUp();
    BoardClock clock(c.mode);
    clock.charge(ms(7));
    clock.idle_until_signal();
    EXPECT_EQ(1, signal_waits);
    EXPECT_EQ(c.end, clock.now());
  }
}

// A board cabled to another process waits for its socket as well: input ends the
// wait at the host's time, and an earlier host deadline (a keep-alive) ends it
// short of the board's event too; a virtual board waits for neither.
TEST_F(BoardClockTest, InputOrAHostDeadlineEndsAWaitEarly) {
  board::HostWaitItem socket{7, true, false};
  const board::HostWake wake{std::span<board::HostWaitItem>(&socket, 1), kOrigin + ms(700)};
  {
    BoardClock clock(ClockMode::real);
    input_at = ms(300);
    clock.idle_until(kSecond, wake);
    EXPECT_EQ(ms(300), clock.now());
    EXPECT_EQ(std::vector<std::optional<std::int64_t>>{kOrigin + ms(700)}, waits);
    clock.idle_until(kSecond, wake);  // the keep-alive's deadline comes first
    EXPECT_EQ(ms(700), clock.now());
    clock.idle_until(kSecond, board::HostWake{std::span<board::HostWaitItem>(&socket, 1), {}});
    EXPECT_EQ(kSecond, clock.now());
    EXPECT_TRUE(sleeps.empty());
  }
  SetUp();
  BoardClock clock(ClockMode::virtual_time);
  input_at = ms(300);
  clock.idle_until(kSecond, wake);
  EXPECT_EQ(kSecond, clock.now());
  EXPECT_TRUE(waits.empty());
}

TEST_F(BoardClockTest, InVirtualTimeTheHostNeverSleeps) {
  BoardClock clock(ClockMode::virtual_time);
  run(clock, {Charge{ms(500)}, Idle{10 * kSecond}, Idle{10 * kSecond + 1}, Charge{kSecond}});
  EXPECT_EQ(std::vector<BoardTime>{}, sleeps);
  EXPECT_EQ(11 * kSecond + 1, clock.now());
}

}  // namespace
