// The lock-step rule on its own: how far a board may run given its peer's
// greeting and promises and the tokens it has sent that the peer has not yet
// acknowledged, as a table of connections played step by step. The cable's delay
// is 100 ns here, so a bound set by this board's own sending lies 200 ns on.
#include "cable/lockstep.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace board {
namespace {

// Each table row is a list of steps replayed on a fresh Lockstep, after which its horizon is
// compared with the expected one. The horizon is the earlier of two bounds: when something from
// the peer could first arrive, and when a reply to this board's own oldest unacknowledged or next
// token could. A separate test checks how peer times are mapped to this board's clock.
constexpr BoardTime kDelay = 100;
constexpr BoardTime kNever = Lockstep::kNever;

struct Connect {
  BoardTime mine;
};
struct Join {
  BoardTime theirs;
};
struct Sent {
  BoardTime when;
};
// The time is on the peer's clock, and acked is a running total since the connection, not an
// increment. The last field is the expected return value of promised().
struct Promise {
  BoardTime earliest;
  std::uint64_t acked;
  bool accepted;
};
struct Leave {};
using Step = std::variant<Connect, Join, Sent, Promise, Leave>;

struct HorizonCase {
  std::string name;
  std::vector<Step> steps;
  // Passed to horizon() as the earliest time this board could itself send; kNever means it has
  // nothing to send.
  BoardTime earliest_send;
  BoardTime horizon;
};

// GoogleTest prints a failing parameter through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& out, const HorizonCase& c) { return out << c.name; }

class LockstepHorizon : public testing::TestWithParam<HorizonCase> {};

TEST_P(LockstepHorizon, BoundsTheBoardAsThePeerCouldStillReachIt) {
  const HorizonCase& c = GetParam();
  Lockstep lockstep{kDelay};
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    if (const auto* connect = std::get_if<Connect>(&step)) {
      lockstep.connect(connect->mine);
    } else if (const auto* join = std::get_if<Join>(&step)) {
      lockstep.join(join->theirs);
    } else if (const auto* sent = std::get_if<Sent>(&step)) {
      lockstep.sent(sent->when);
    } else if (const auto* promise = std::get_if<Promise>(&step)) {
      // A refused promise must also leave the state alone, which the final horizon shows: after a
      // refused count of 1 following 2, it stays 9200.
      EXPECT_EQ(promise->accepted, lockstep.promised(promise->earliest, promise->acked))
          << "step " << i;
    } else {
      // Whatever is not matched above is played as a leave, so a new kind of step needs its own
      // branch.
      lockstep.leave();
    }
  }
  EXPECT_EQ(c.horizon, lockstep.horizon(c.earliest_send));
}

// In PeerTimeBehindOurs the peer's 400 is our 1000, so its promise of 2000 is our 2600 and can
// arrive at 2700. In UnacknowledgedTokenBounds the token sent at 1200 reaches the peer at 1300 and
// a reply can be back at 1400; acknowledging it lifts that bound, leaving the next send at 9000 to
// give 9200. Until a promise is accepted, the peer may send from the moment of connection, hence
// 1100. Case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockstepHorizon,
    testing::Values(
        HorizonCase{"NoPeer", {}, 5000, kNever},
        HorizonCase{"NoPeerAndTokensSentToNobody", {Sent{500}, Sent{600}}, 700, kNever},
        HorizonCase{"GreetingPending", {Connect{1000}}, 5000, 1100},
        HorizonCase{"GreetingPendingOwnSendSooner", {Connect{1000}}, 850, 1050},
        HorizonCase{"JoinedPeerMaySendAtOnce", {Connect{1000}, Join{1000}}, 5000, 1100},
        HorizonCase{
            "PeerTimeBehindOurs", {Connect{1000}, Join{400}, Promise{2000, 0, true}}, 9000, 2700},
        HorizonCase{
            "PeerTimeAheadOfOurs", {Connect{1000}, Join{1500}, Promise{2000, 0, true}}, 9000, 1600},
        HorizonCase{"PromiseNeverLeavesOurOwnSending",
                    {Connect{1000}, Join{1000}, Promise{kNever, 0, true}},
                    9000,
                    9200},
        HorizonCase{"PromiseNeverAndNothingToSend",
                    {Connect{1000}, Join{1000}, Promise{kNever, 0, true}},
                    kNever,
                    kNever},
        HorizonCase{"UnacknowledgedTokenBounds",
                    {Connect{1000}, Join{1000}, Sent{1200}, Promise{kNever, 0, true}},
                    9000,
                    1400},
        HorizonCase{"OldestUnacknowledgedTokenBounds",
                    {Connect{1000}, Join{1000}, Sent{1200}, Sent{1300}, Promise{kNever, 1, true}},
                    9000,
                    1500},
        HorizonCase{"EveryTokenAcknowledged",
                    {Connect{1000}, Join{1000}, Sent{1200}, Sent{1300}, Promise{kNever, 2, true}},
                    9000,
                    9200},
        HorizonCase{"PromiseBeforeTheUnacknowledgedToken",
                    {Connect{1000}, Join{1000}, Sent{1200}, Promise{1050, 0, true}},
                    9000,
                    1150},
        HorizonCase{"AckedCountGoingBackRejected",
                    {Connect{1000}, Join{1000}, Sent{1200}, Sent{1300}, Promise{kNever, 2, true},
                     Promise{3000, 1, false}},
                    9000,
                    9200},
        HorizonCase{"AckedCountOfUnsentTokensRejected",
                    {Connect{1000}, Join{1000}, Sent{1200}, Promise{3000, 2, false}},
                    9000,
                    1100},
        HorizonCase{"TokensBeforeTheConnectionCountForNothing",
                    {Sent{500}, Connect{1000}, Join{1000}, Promise{kNever, 1, false}},
                    9000,
                    1100},
        HorizonCase{"PeerLeft", {Connect{1000}, Join{1000}, Sent{1200}, Leave{}}, 9000, kNever},
        HorizonCase{"NewConnectionForgetsTheOldPeer",
                    {Connect{1000}, Join{1000}, Sent{1200}, Promise{kNever, 0, true}, Leave{},
                     Connect{5000}},
                    9000,
                    5100}),
    [](const testing::TestParamInfo<HorizonCase>& c) { return c.param.name; });

TEST(Lockstep, PeerTimesMapByTheOffsetAtTheJoinAndNeverOverflow) {
  Lockstep lockstep{kDelay};
  // Our 1000 is the peer's 1500, an offset of -500, so its 2000 is our 1500 and arrives 100 later
  // at 1600. kNever is not a time to shift and must come back unchanged.
  lockstep.connect(1000);
  lockstep.join(1500);
  EXPECT_EQ(1500, lockstep.local(2000));
  EXPECT_EQ(1600, lockstep.arrival(2000));
  EXPECT_EQ(kNever, lockstep.local(kNever));
  EXPECT_EQ(kNever, lockstep.arrival(kNever));
  // Connecting again replaces the old offset. The peer's 10 now maps to kNever - 40, and adding
  // the delay of 100 would pass kNever, so the result must stop there.
  lockstep.connect(kNever - 50);
  lockstep.join(0);
  EXPECT_EQ(kNever, lockstep.arrival(10));
}

}  // namespace
}  // namespace board
