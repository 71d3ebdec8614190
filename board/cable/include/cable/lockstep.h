// The rule by which two boards joined by a cable between processes advance
// together without either seeing a token too late. Each token that crosses
// takes effect at the far board at its send time plus the cable's delay. A board
// may run its events up to a time only when no token it has not yet received can
// arrive before then: its horizon. It learns that from its peer's promises: the
// earliest time at which the peer could next send anything of its own accord (its
// next event, or its present when a task is running), stated together with how
// many of this board's tokens the peer had received by then. A token the peer has
// not seen yet may still make it answer at once, so the horizon is the earlier of
//   - the peer's promise plus one cable delay, and
//   - the earliest time at which this board sends, or has sent a token the peer
//     had not seen at its promise, plus two cable delays (there and back).
// This needs no more than a promise each time a board waits: a board that is
// blocked has told its peer everything the peer needs to overtake it, so two
// boards never wait for each other at once.
//
// Times of the peer are its own board time; they are mapped to this board's by
// the difference of the two boards' times at the join, which each states in its
// greeting.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>

#include "time/board_time.h"

namespace board {

class Lockstep final {
 public:
  static constexpr BoardTime kNever = std::numeric_limits<BoardTime>::max();

  explicit Lockstep(BoardTime delay) : delay_(delay) {}

  BoardTime delay() const { return delay_; }

  // A connection is made and this board's greeting went out at its time `mine`:
  // until the peer's greeting comes, this board may not pass `mine` plus a delay.
  void connect(BoardTime mine);
  // The peer's greeting has come: its board time was `theirs` when this board's was
  // the time given to connect().
  void join(BoardTime theirs);
  // The peer has gone: nothing more can arrive.
  void leave();
  bool connected() const { return connected_; }
  bool joined() const { return joined_; }

  // This board's time of the peer's board time `theirs`.
  BoardTime local(BoardTime theirs) const { return saturating_add(theirs, offset_); }
  // When a token that the peer sent at its time `sent` arrives here.
  BoardTime arrival(BoardTime sent) const { return saturating_add(local(sent), delay_); }

  // A token went out at this board's time `when`.
  void sent(BoardTime when);
  std::uint64_t tokens_sent() const { return tokens_sent_; }
  // A token of the peer's has been received (not yet taken effect, perhaps).
  void received() { ++tokens_received_; }
  std::uint64_t tokens_received() const { return tokens_received_; }

  // The peer promises to send nothing of its own accord before its time `earliest`,
  // having received `acked` of this board's tokens. False when `acked` goes back or
  // counts tokens that were never sent.
  bool promised(BoardTime earliest, std::uint64_t acked);

  // No token of the peer's that has not been received can arrive before this, given
  // that this board sends nothing before `earliest_send`. kNever without a peer.
  BoardTime horizon(BoardTime earliest_send) const;

 private:
  static BoardTime saturating_add(BoardTime a, BoardTime b) {
    if (a == kNever || (b > 0 && a > kNever - b)) {
      return kNever;
    }
    return a + b;
  }

  BoardTime delay_;
  bool connected_ = false;
  bool joined_ = false;
  BoardTime greeting_time_ = 0;
  BoardTime offset_ = 0;
  BoardTime peer_earliest_ = 0;  // in this board's time
  std::uint64_t tokens_sent_ = 0;
  std::uint64_t tokens_acked_ = 0;
  std::uint64_t tokens_received_ = 0;
  std::deque<BoardTime> unacked_;  // send times of the tokens after the acked ones
};

}  // namespace board
