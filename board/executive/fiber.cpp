// Fibers: what every variant of the switch shares, the sanitizer's annotations
// and a new fiber's start (see fiber.h).
#include "executive/fiber.h"

#include "executive/fiber_sanitizer.h"
#include "host/host_check.h"

namespace board {

void Fiber::switch_to(Fiber& from, Fiber& to) {
  void* fake_stack = nullptr;
  fiber_sanitizer::start_switch(&fake_stack, to.stack_bottom_, to.stack_bytes_);
  jump(from, to);
  // Back on `from`, resumed by whichever fiber switched to it.
  fiber_sanitizer::finish_switch(fake_stack, nullptr, nullptr);
}

void Fiber::start(Fiber& left) {
  // The sanitizer was on the stack of `left` until now: that is how the boot
  // fiber learns its bounds.
  const void* bottom = nullptr;
  std::size_t bytes = 0;
  fiber_sanitizer::finish_switch(nullptr, &bottom, &bytes);
  if (left.stack_bottom_ == nullptr) {
    left.stack_bottom_ = bottom;
    left.stack_bytes_ = bytes;
  }
  body_();
  host_check_failed("fiber body returned", __FILE__, __LINE__);
}

}  // namespace board
