// The configured task stack space. Every task stack is accounted against it as
// the workspace allocator would carve it: the stack's bytes plus a block header,
// and one closing block for the whole area. The host stack that a task really
// runs on is separate and larger.
#pragma once

#include <cstddef>
#include <map>

namespace board {

class StackSpace final {
 public:
  static constexpr std::size_t kBlockOverhead = 16;
  static constexpr std::size_t kAreaOverhead = 8;

  explicit StackSpace(std::size_t size);

  // A block of `bytes`, or null when the space left does not hold it.
  void* allocate(std::size_t bytes);
  void free(void* block);
  std::size_t available() const { return size_ - used_; }

 private:
  std::size_t size_;
  std::size_t used_ = kAreaOverhead;
  std::map<const void*, std::size_t> blocks_;
  std::size_t next_token_ = 1;
};

}  // namespace board
