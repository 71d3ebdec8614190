// The error numbers that the host board sets for target code are the target C
// library's own: the board's constants against the values target code compiles.
#include "target/target_errno.h"

#include <gtest/gtest.h>

#include <vector>

extern "C" const int target_errno_values[];

namespace {

namespace target_errno = board::target_errno;

TEST(TargetErrno, TheBoardSetsTheNumbersThatTargetCodeSees) {
  const std::vector<int> board_values = {
      target_errno::eperm,  target_errno::enoent, target_errno::eio,       target_errno::ebadf,
      target_errno::enomem, target_errno::efault, target_errno::ebusy,     target_errno::eexist,
      target_errno::enodev, target_errno::einval, target_errno::emfile,    target_errno::enotty,
      target_errno::enospc, target_errno::enosys, target_errno::etimedout,
  };
  const std::vector<int> target_values(target_errno_values,
                                       target_errno_values + board_values.size());
  EXPECT_EQ(target_values, board_values);
}

}  // namespace
