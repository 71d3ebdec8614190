// The lock-step rule of two boards on one cable (see lockstep.h).
#include "cable/lockstep.h"

#include <algorithm>

namespace board {

void Lockstep::connect(BoardTime mine) {
  connected_ = true;
  joined_ = false;
  greeting_time_ = mine;
  offset_ = 0;
  peer_earliest_ = mine;
  tokens_sent_ = tokens_acked_ = tokens_received_ = 0;
  unacked_.clear();
}

void Lockstep::join(BoardTime theirs) {
  joined_ = true;
  // Maps the peer's clock onto this board's: a greeting at 500 here and at 200 there gives an
  // offset of 300.
  offset_ = greeting_time_ - theirs;
  // The peer may send as soon as it has greeted.
  peer_earliest_ = greeting_time_;
}

void Lockstep::leave() {
  connected_ = joined_ = false;
  unacked_.clear();
}

void Lockstep::sent(BoardTime when) {
  if (!connected_) {
    return;
  }
  ++tokens_sent_;
  unacked_.push_back(when);
}

bool Lockstep::promised(BoardTime earliest, std::uint64_t acked) {
  if (acked < tokens_acked_ || acked > tokens_sent_) {
    return false;
  }
  for (; tokens_acked_ < acked; ++tokens_acked_) {
    unacked_.pop_front();
  }
  // kNever is a marker, not a time, so it is passed on without being shifted.
  peer_earliest_ = earliest == kNever ? kNever : local(earliest);
  return true;
}

BoardTime Lockstep::horizon(BoardTime earliest_send) const {
  if (!connected_) {
    return kNever;
  }
  // The peer may still answer a token it has not acknowledged, so the oldest such token bounds the
  // horizon too. With a delay of 10, a promise of 100 and an own time of 85, that is min(110, 105)
  // = 105.
  const BoardTime own =
      unacked_.empty() ? earliest_send : std::min(earliest_send, unacked_.front());
  return std::min(saturating_add(peer_earliest_, delay_), saturating_add(own, 2 * delay_));
}

}  // namespace board
