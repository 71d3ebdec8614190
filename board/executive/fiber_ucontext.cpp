// The fiber switch over ucontext, for hosts that Boost.Context has no port for:
// swapcontext saves and restores the registers and the signal mask, which costs
// a system call per switch.
#include <ucontext.h>

#include "executive/fiber.h"
#include "executive/fiber_sanitizer.h"
#include "host/host_check.h"

namespace board {

namespace {

// The switch in progress: makecontext passes a new fiber no pointer portably.
Fiber* switching_from = nullptr;
Fiber* switching_to = nullptr;

}  // namespace

struct Fiber::Context {
  ucontext_t saved{};
};

struct Fiber::Variant {
  // A new fiber's first entry.
  static void entry() { switching_to->start(*switching_from); }
};

Fiber::Fiber() : context_(std::make_unique<Context>()) {}

Fiber::Fiber(Body body, std::size_t stack_bytes)
    : body_(body),
      stack_(std::make_unique<FiberStack>(stack_bytes)),
      context_(std::make_unique<Context>()),
      stack_bottom_(stack_->bottom()),
      stack_bytes_(stack_->size()) {
  BOARD_HOST_CHECK(getcontext(&context_->saved) == 0);
  context_->saved.uc_stack.ss_sp = stack_->bottom();
  context_->saved.uc_stack.ss_size = stack_->size();
  context_->saved.uc_link = nullptr;
  makecontext(&context_->saved, &Variant::entry, 0);
}

Fiber::~Fiber() = default;

void Fiber::jump(Fiber& from, Fiber& to) {
  switching_from = &from;
  switching_to = &to;
  if constexpr (fiber_sanitizer::kActive) {
    // The sanitizer's swapcontext interceptor prints a warning on the kernel
    // message port of every run and wipes the shadow of the whole stack it
    // switches to, which hides overflows in the frames suspended there. The
    // annotations already tell it of the switch, so the two halves of
    // swapcontext are made directly: save this context, and resume `to` unless
    // this is the return into the saved one.
    volatile bool resumed = false;
    BOARD_HOST_CHECK(getcontext(&from.context_->saved) == 0);
    if (!resumed) {
      resumed = true;
      setcontext(&to.context_->saved);
      host_check_failed("setcontext(&to.context_->saved)", __FILE__, __LINE__);
    }
  } else {
    BOARD_HOST_CHECK(swapcontext(&from.context_->saved, &to.context_->saved) == 0);
  }
}

}  // namespace board
