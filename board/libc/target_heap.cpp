// Program heap (see target_heap.h).
#include "libc/target_heap.h"

namespace board {

namespace {

constexpr std::size_t kAlignment = 16;

}  // namespace

// The heap starts zeroed, so that what target code reads of memory it has not yet
// written is the same on every host and build.
TargetHeap::TargetHeap(std::size_t size) : area_(new unsigned char[size]()), size_(size) {}

void* TargetHeap::allocate(std::size_t bytes) {
  if (bytes == 0 || bytes > size_ - used_) {
    return nullptr;
  }
  const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  if (rounded > size_ - used_) {
    return nullptr;
  }
  void* block = area_.get() + used_;
  used_ += rounded;
  return block;
}

void TargetHeap::free(void* block) { (void)block; }

}  // namespace board
