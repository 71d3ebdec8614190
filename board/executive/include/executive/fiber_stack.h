// The stack of a fiber: anonymous host memory in whole pages, with a guard page
// below it so that an overflow faults at once rather than overwriting a neighbour.
#pragma once

#include <cstddef>

namespace board {

class FiberStack final {
 public:
  // At least `bytes`, rounded up to whole pages.
  explicit FiberStack(std::size_t bytes);
  ~FiberStack();
  FiberStack(const FiberStack&) = delete;
  FiberStack& operator=(const FiberStack&) = delete;

  void* bottom() const { return bottom_; }  // the lowest usable address
  void* top() const { return static_cast<char*>(bottom_) + bytes_; }
  std::size_t size() const { return bytes_; }

 private:
  void* mapping_ = nullptr;
  std::size_t mapping_bytes_ = 0;
  void* bottom_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace board
