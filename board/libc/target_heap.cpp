// Program heap (see target_heap.h).
#include "libc/target_heap.h"

namespace board {

namespace {

constexpr std::size_t kAlignment = 16;

}  // namespace

TargetHeap::TargetHeap(std::size_t size) : area_(new unsigned char[size]), size_(size) {}

void* TargetHeap::allocate(std::size_t bytes) {
  const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
  if (bytes == 0 || rounded > size_ - used_) {
    return nullptr;
  }
  void* block = area_.get() + used_;
  used_ += rounded;
  return block;
}

void TargetHeap::free(void* block) { (void)block; }

}  // namespace board
