// An execution context with a stack of its own, switched on the one host thread.
// Each task of the executive runs on a fiber; the host thread's own context is the
// boot fiber, which starts the board and to which a halt returns.
#pragma once

#include <ucontext.h>

#include <cstddef>

namespace board {

class Fiber final {
 public:
  using Body = void (*)();

  // The boot fiber: the host thread's own context.
  Fiber();
  // A fiber that runs `body` on a fresh stack of at least `stack_bytes`, with a
  // guard page below it so that an overflow faults at once.
  Fiber(Body body, std::size_t stack_bytes);
  ~Fiber();
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  // Leaves `from`, which must be the running fiber, and runs `to`.
  static void switch_to(Fiber& from, Fiber& to);

 private:
  static void start();
  void note_switched_from();

  Body body_ = nullptr;
  ucontext_t context_{};
  void* mapping_ = nullptr;
  std::size_t mapping_bytes_ = 0;
  void* stack_bottom_ = nullptr;
  std::size_t stack_bytes_ = 0;
};

}  // namespace board
