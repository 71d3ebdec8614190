// Fiber stacks (see fiber_stack.h).
#include "executive/fiber_stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include "executive/fiber_sanitizer.h"
#include "host/host_check.h"

namespace board {

namespace {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

FiberStack::FiberStack(std::size_t bytes) {
  const std::size_t page = page_size();
  bytes_ = (bytes + page - 1) / page * page;
  mapping_bytes_ = bytes_ + page;
  mapping_ =
      mmap(nullptr, mapping_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  BOARD_HOST_CHECK(mapping_ != MAP_FAILED);
  BOARD_HOST_CHECK(mprotect(mapping_, page, PROT_NONE) == 0);
  bottom_ = static_cast<char*>(mapping_) + page;
}

FiberStack::~FiberStack() {
  // A fiber can end with frames still on its stack (the board halted while it was
  // suspended); their poisoned shadow would outlive the mapping and stain a later
  // stack mapped at the same address.
  fiber_sanitizer::forget_stack(bottom_, bytes_);
  BOARD_HOST_CHECK(munmap(mapping_, mapping_bytes_) == 0);
}

}  // namespace board
