/* The target C library's error numbers as target code sees them, for comparison with
 * the numbers that the host board sets. */
#include <errno.h>

extern "C" const int target_errno_values[] = {
    EPERM,  ENOENT, EIO,    EBADF,  ENOMEM, EFAULT, EBUSY,     EEXIST,
    ENODEV, EINVAL, EMFILE, ENOTTY, ENOSPC, ENOSYS, ETIMEDOUT,
};
