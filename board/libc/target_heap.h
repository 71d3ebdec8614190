// The program heap of the target C library: one fixed area that is never
// extended, handed out in aligned blocks. The application takes its buffers once
// and never frees them, so freed blocks are not reused.
#pragma once

#include <cstddef>
#include <memory>

namespace board {

class TargetHeap final {
 public:
  explicit TargetHeap(std::size_t size);
  void* allocate(std::size_t bytes);  // null when the heap is exhausted
  void free(void* block);

 private:
  std::unique_ptr<unsigned char[]> area_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace board
