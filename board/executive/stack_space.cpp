// Stack space accounting (see stack_space.h).
#include "executive/stack_space.h"

#include <cstdint>

namespace board {

StackSpace::StackSpace(std::size_t size) : size_(size) {}

void* StackSpace::allocate(std::size_t bytes) {
  const std::size_t needed = bytes + kBlockOverhead;
  if (needed > available()) {
    return nullptr;
  }
  used_ += needed;
  // The block is only a handle: nothing runs on it.
  void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(next_token_++) << 4);
  blocks_.emplace(handle, needed);
  return handle;
}

void StackSpace::free(void* block) {
  auto found = blocks_.find(block);
  if (found != blocks_.end()) {
    used_ -= found->second;
    blocks_.erase(found);
  }
}

}  // namespace board
