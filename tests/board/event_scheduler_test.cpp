// The event scheduler on its own: events run in time order and, at one time, in
// the order they were scheduled; a cancelled event never runs, and an identifier
// whose event has run or been cancelled cancels nothing, even once its slot holds
// another event; and once warmed up, scheduling allocates nothing.
#include "time/event_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "counted_allocations.h"

namespace {

using board::BoardTime;
using board::EventScheduler;

// Schedules an event that appends `letter` to `trace`.
EventScheduler::EventId record_at(EventScheduler& events, BoardTime when, std::string& trace,
                                  char letter) {
  std::string* out = &trace;
  return events.schedule_at(when, [out, letter] { *out += letter; });
}

TEST(EventScheduler, EventsRunInTimeOrderAndAtOneTimeInTheOrderTheyWereScheduled) {
  EventScheduler events;
  std::string trace;
  record_at(events, 30, trace, 'e');
  record_at(events, 10, trace, 'a');
  record_at(events, 20, trace, 'c');
  record_at(events, 10, trace, 'b');
  record_at(events, 20, trace, 'd');
  EXPECT_EQ(10, events.next_time());
  EXPECT_TRUE(events.run_due(25));
  EXPECT_EQ("abcd", trace);
  EXPECT_EQ(20, events.event_time());
  EXPECT_EQ(30, events.next_time());
  EXPECT_FALSE(events.run_due(29));
  EXPECT_TRUE(events.run_due(30));
  EXPECT_EQ("abcde", trace);
  EXPECT_EQ(std::nullopt, events.next_time());
}

TEST(EventScheduler, AnEventScheduledByACallbackWithinTheSpanRunsInTheSameCall) {
  EventScheduler events;
  std::string trace;
  std::string* out = &trace;
  EventScheduler* scheduler = &events;
  events.schedule_at(10, [out, scheduler] {
    *out += 'a';
    // At the running event's own time: after the event already waiting there.
    scheduler->schedule_at(10, [out] { *out += 'c'; });
    scheduler->schedule_at(15, [out] { *out += 'd'; });
    scheduler->schedule_at(50, [out] { *out += 'x'; });
  });
  record_at(events, 10, trace, 'b');
  EXPECT_TRUE(events.run_due(20));
  EXPECT_EQ("abcd", trace);
  EXPECT_EQ(50, events.next_time());
}

TEST(EventScheduler, ACancelledEventNeverRunsAndOnlyAPendingEventCancels) {
  EventScheduler events;
  std::string trace;
  const auto a = record_at(events, 10, trace, 'a');
  const auto b = record_at(events, 20, trace, 'b');
  EXPECT_NE(0u, a);
  EXPECT_NE(0u, b);
  EXPECT_TRUE(events.cancel(a));
  EXPECT_FALSE(events.cancel(a));  // already cancelled
  EXPECT_EQ(20, events.next_time());
  EXPECT_TRUE(events.run_due(100));
  EXPECT_FALSE(events.cancel(b));  // already run
  EXPECT_FALSE(events.cancel(0));
  EXPECT_EQ("b", trace);
}

TEST(EventScheduler, AStaleIdentifierDoesNotCancelTheNewOccupantOfItsSlot) {
  const struct {
    const char* what;
    bool run_first;  // the first event ran (else it was cancelled) before its slot was reused
  } cases[] = {{"the first event was cancelled", false}, {"the first event ran", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventScheduler events;
    std::string trace;
    const auto first = record_at(events, 10, trace, 'a');
    if (c.run_first) {
      events.run_due(10);
    } else {
      events.cancel(first);
    }
    // The freed slot is the only one: the next event takes it.
    const auto second = record_at(events, 20, trace, 'b');
    EXPECT_NE(first, second);
    EXPECT_FALSE(events.cancel(first));
    EXPECT_EQ(20, events.next_time());
    events.run_due(20);
    EXPECT_EQ(c.run_first ? "ab" : "b", trace);
  }
}

// Random scheduling, cancelling and running against a plain list of what should be
// pending: what runs is exactly the pending events due, by time and then by
// scheduling order; cancelling a pending event succeeds, and an identifier whose
// event has run or been cancelled cancels nothing, though its slot is reused.
TEST(EventScheduler, AgreesWithAPlainListUnderRandomSchedulingAndCancelling) {
  struct Pending {
    BoardTime when;
    int order;
    EventScheduler::EventId id;
  };
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    EventScheduler events;
    std::vector<int> ran;
    std::vector<Pending> pending;
    std::vector<EventScheduler::EventId> stale;
    BoardTime base = 0;
    int order = 0;
    const auto run_until = [&](BoardTime until) {
      std::vector<Pending> due;
      std::erase_if(pending, [&](const Pending& p) {
        if (p.when > until) {
          return false;
        }
        due.push_back(p);
        stale.push_back(p.id);
        return true;
      });
      std::sort(due.begin(), due.end(), [](const Pending& x, const Pending& y) {
        return std::tie(x.when, x.order) < std::tie(y.when, y.order);
      });
      std::vector<int> expected;
      for (const Pending& p : due) {
        expected.push_back(p.order);
      }
      ran.clear();
      events.run_due(until);
      EXPECT_EQ(expected, ran);
    };
    for (int step = 1; step <= 3000; ++step) {
      const auto choice = static_cast<unsigned>(rng() % 10);
      if (choice < 6 || pending.empty()) {
        const BoardTime when = base + static_cast<BoardTime>(rng() % 40);
        std::vector<int>* out = &ran;
        const int n = order++;
        pending.push_back({when, n, events.schedule_at(when, [out, n] { out->push_back(n); })});
      } else if (choice < 9) {
        const std::size_t index = rng() % pending.size();
        EXPECT_TRUE(events.cancel(pending[index].id));
        stale.push_back(pending[index].id);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
      } else if (!stale.empty()) {
        EXPECT_FALSE(events.cancel(stale[rng() % stale.size()]));
      }
      if (step % 250 == 0) {
        base += 20;
        run_until(base);
      }
    }
    run_until(base + 1000);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(std::nullopt, events.next_time());
  }
}

// ---- the clock tick ------------------------------------------------------------------

TEST(EventScheduler, TicksAreCountedFromBoardTimeAndOnlyTheArmedTickIsPending) {
  EventScheduler events;
  std::string trace;
  std::string* out = &trace;
  events.start_tick(10, [out] { *out += 'T'; });
  EXPECT_EQ(std::nullopt, events.next_time());  // no event, no tick armed
  EXPECT_TRUE(events.run_due(35));
  EXPECT_EQ(3u, events.ticks());
  EXPECT_EQ("", trace);  // no tick was armed
  EXPECT_FALSE(events.run_due(39));
  events.arm_tick(7);
  EXPECT_EQ(70, events.next_time());
  events.run_due(69);
  EXPECT_EQ(6u, events.ticks());
  EXPECT_EQ("", trace);
  events.run_due(1000);
  EXPECT_EQ(100u, events.ticks());
  EXPECT_EQ("T", trace);  // the armed tick calls back once, then disarms
  EXPECT_EQ(std::nullopt, events.next_time());
  // A tick that has passed arms the next one.
  events.arm_tick(50);
  EXPECT_EQ(1010, events.next_time());
  events.disarm_tick();
  EXPECT_EQ(std::nullopt, events.next_time());
}

// The tick at an instant comes after the events of that instant that were
// scheduled before the previous tick passed, and before those scheduled after it,
// as a tick event scheduled by the previous tick would.
TEST(EventScheduler, ATickPassesAmongTheEventsOfItsInstantInTheOrderOfATickEvent) {
  const struct {
    const char* what;
    BoardTime scheduled_after;  // the events are scheduled once run_due(this) has returned
    const char* trace;          // T: tick 2 at 20, a and b: events at 20
  } cases[] = {
      {"both scheduled before tick 1 passed", 5, "abT"},
      {"both scheduled after tick 1 passed", 10, "Tab"},
      {"both scheduled after tick 1 passed, later", 15, "Tab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EventScheduler events;
    std::string trace;
    std::string* out = &trace;
    events.start_tick(10, [out] { *out += 'T'; });
    events.arm_tick(2);
    events.run_due(c.scheduled_after);
    record_at(events, 20, trace, 'a');
    record_at(events, 20, trace, 'b');
    events.run_due(20);
    EXPECT_EQ(c.trace, trace);
    EXPECT_EQ(2u, events.ticks());
  }
}

TEST(EventScheduler, ATickBetweenEventsOfOneRunPassesInItsPlace) {
  EventScheduler events;
  std::string trace;
  std::string* out = &trace;
  EventScheduler* scheduler = &events;
  std::vector<std::uint64_t> ticks_seen;
  std::vector<std::uint64_t>* seen = &ticks_seen;
  events.start_tick(10, [out, scheduler] {
    *out += 'T';
    scheduler->arm_tick(scheduler->ticks() + 2);  // every second tick calls back
  });
  events.arm_tick(1);
  // Events that note the tick count as they run: the ticks before them have passed.
  for (const BoardTime when : {5, 10, 25, 30, 30, 41}) {
    events.schedule_at(when, [out, seen, scheduler] {
      *out += 'e';
      seen->push_back(scheduler->ticks());
    });
  }
  events.run_due(50);
  // Ticks 1, 3 and 5 call back. Tick 1 was in place when the tick started, before
  // the events were scheduled: it comes before the event at 10. Tick 3 takes its
  // place as tick 2 passes, after the events at 30 were scheduled: it comes after them.
  EXPECT_EQ("eTeeeeTeT", trace);
  EXPECT_EQ((std::vector<std::uint64_t>{0, 1, 2, 2, 2, 4}), ticks_seen);
  EXPECT_EQ(5u, events.ticks());
}

TEST(EventScheduler, OnceWarmedUpSchedulingAndRunningAllocatesNothing) {
  EventScheduler events;
  std::uint64_t sum = 0;
  std::uint64_t* out = &sum;
  const auto round = [&](BoardTime start) {
    std::vector<EventScheduler::EventId> ids;
    ids.reserve(64);
    const std::size_t before = board::testing::allocations();
    for (int i = 0; i < 64; ++i) {
      // As large a capture as the models use: a pointer and a 32-byte token.
      struct {
        std::uint64_t a, b, c, d;
      } token{static_cast<std::uint64_t>(i), 1, 2, 3};
      ids.push_back(events.schedule_at(start + i % 7, [out, token] { *out += token.a; }));
    }
    for (std::size_t i = 0; i < ids.size(); i += 3) {
      events.cancel(ids[i]);
    }
    events.run_due(start + 10);
    return board::testing::allocations() - before;
  };
  round(0);  // the slab and the heap grow to 64 events
  EXPECT_EQ(0u, round(100));
  EXPECT_EQ(0u, round(200));
  EXPECT_GT(sum, 0u);
}

}  // namespace
