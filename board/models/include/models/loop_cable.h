// A cable in memory between two controllers of one board: what one end
// transmits arrives at the other at the same board time.
#pragma once

#include "models/cable.h"

namespace board {

class LoopCable final {
 public:
  LoopCable(LinkPort& a, LinkPort& b) : a_end_(b), b_end_(a) {}
  LoopCable(const LoopCable&) = delete;
  LoopCable& operator=(const LoopCable&) = delete;

  // The end that controller a (b) transmits into.
  CableEnd& a_end() { return a_end_; }
  CableEnd& b_end() { return b_end_; }

 private:
  class End final : public CableEnd {
   public:
    explicit End(LinkPort& far) : far_(far) {}
    void transmit(const LinkToken& token, BoardTime when) override { far_.receive(token, when); }

   private:
    LinkPort& far_;
  };
  End a_end_;
  End b_end_;
};

}  // namespace board
