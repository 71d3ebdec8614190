// Fibers over ucontext, with the stack-switch annotations that AddressSanitizer
// needs to follow them.
#include "executive/fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include "host/host_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define BOARD_FIBER_ASAN 1
#endif

namespace board {

namespace {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The fiber being left by the switch in progress, and the new fiber it starts.
Fiber* switching_from = nullptr;
Fiber* starting = nullptr;

}  // namespace

Fiber::Fiber() = default;

// Entry of every new fiber: finishes the switch that started it, then runs the body,
// which never returns.
void Fiber::start() {
  Fiber* self = starting;
  starting = nullptr;
  self->note_switched_from();
  self->body_();
  host_check_failed("fiber body returned", __FILE__, __LINE__);
}

// The stack that the sanitizer was on before this switch is that of `switching_from`;
// the boot fiber learns its own bounds this way.
void Fiber::note_switched_from() {
#ifdef BOARD_FIBER_ASAN
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(nullptr, &bottom, &size);
  if (switching_from != nullptr && switching_from->stack_bottom_ == nullptr) {
    switching_from->stack_bottom_ = const_cast<void*>(bottom);
    switching_from->stack_bytes_ = size;
  }
#endif
}

Fiber::Fiber(Body body, std::size_t stack_bytes) {
  const std::size_t page = page_size();
  stack_bytes_ = (stack_bytes + page - 1) / page * page;
  mapping_bytes_ = stack_bytes_ + page;
  mapping_ =
      mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  BOARD_HOST_CHECK(mapping_ != MAP_FAILED);
  BOARD_HOST_CHECK(mprotect(mapping_, page, PROT_NONE) == 0);
  stack_bottom_ = static_cast<char*>(mapping_) + page;

  BOARD_HOST_CHECK(getcontext(&context_) == 0);
  context_.uc_stack.ss_sp = stack_bottom_;
  context_.uc_stack.ss_size = stack_bytes_;
  context_.uc_link = nullptr;
  body_ = body;
  makecontext(&context_, &Fiber::start, 0);
}

Fiber::~Fiber() {
  if (mapping_ != nullptr) {
#ifdef BOARD_FIBER_ASAN
    // A fiber can end with frames still on its stack (the board halted while it
    // was suspended); their poisoned shadow would outlive the mapping and stain a
    // later stack mapped at the same address.
    __asan_unpoison_memory_region(stack_bottom_, stack_bytes_);
#endif
    BOARD_HOST_CHECK(munmap(mapping_, mapping_bytes_) == 0);
  }
}

void Fiber::switch_to(Fiber& from, Fiber& to) {
  if (to.body_ != nullptr) {
    starting = &to;
  }
  switching_from = &from;
#ifdef BOARD_FIBER_ASAN
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, to.stack_bottom_, to.stack_bytes_);
  // The sanitizer's swapcontext interceptor prints a warning on the kernel message
  // port of every run and wipes the shadow of the whole stack it switches to, which
  // hides overflows in the frames suspended there. The annotations already tell it
  // of the switch, so the two halves of swapcontext are made directly: save this
  // context, and resume `to` unless this is the return into the saved one.
  volatile bool resumed = false;
  BOARD_HOST_CHECK(getcontext(&from.context_) == 0);
  if (!resumed) {
    resumed = true;
    setcontext(&to.context_);
    host_check_failed("setcontext(&to.context_)", __FILE__, __LINE__);
  }
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#else
  BOARD_HOST_CHECK(swapcontext(&from.context_, &to.context_) == 0);
#endif
}

}  // namespace board
