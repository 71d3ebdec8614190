// An execution context with a stack of its own, switched on the one host thread.
// Each task of the executive runs on a fiber; the host thread's own context is the
// boot fiber, which starts the board and to which a halt returns. How a switch
// saves and restores the registers is the build's choice of variant:
// fiber_fcontext.cpp (Boost.Context, registers only, no system call) where
// Boost.Context has a port, fiber_ucontext.cpp elsewhere.
#pragma once

#include <cstddef>
#include <memory>

#include "executive/fiber_stack.h"

namespace board {

class Fiber final {
 public:
  using Body = void (*)();

  // The boot fiber: the host thread's own context.
  Fiber();
  // A fiber that runs `body` on a fresh stack of at least `stack_bytes`, with a
  // guard page below it so that an overflow faults at once. `body` never returns.
  Fiber(Body body, std::size_t stack_bytes);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Leaves `from`, which must be the running fiber, and runs `to`.
  static void switch_to(Fiber& from, Fiber& to);

 private:
  // Defined by the variant file with the constructors and the destructor: the
  // saved registers, the variant's own helpers, and the switch itself, which
  // returns when a fiber switches back to `from`.
  struct Context;
  struct Variant;
  static void jump(Fiber& from, Fiber& to);

  // On the fiber's own stack, at its first entry from `left`: runs the body.
  [[noreturn]] void start(Fiber& left);

  Body body_ = nullptr;
  std::unique_ptr<FiberStack> stack_;  // none for the boot fiber
  std::unique_ptr<Context> context_;
  // The stack's bounds, for the sanitizer's switch annotations; the boot fiber
  // learns its own as it first switches away.
  const void* stack_bottom_ = nullptr;
  std::size_t stack_bytes_ = 0;
};

}  // namespace board
