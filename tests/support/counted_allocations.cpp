#include "counted_allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t count = 0;

// Out of line, so that the compiler does not take the replaced operator delete's
// free for a mismatch with an operator new.
[[gnu::noinline]] void free_block(void* block) { std::free(block); }

}  // namespace

void* operator new(std::size_t size) {
  ++count;
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { free_block(block); }
void operator delete(void* block, std::size_t) noexcept { free_block(block); }

namespace board::testing {

std::size_t allocations() { return count; }

}  // namespace board::testing
