/* Error numbers of the target C library. */
#ifndef DUOLINK_TARGET_SYS_ERRNO_H
#define DUOLINK_TARGET_SYS_ERRNO_H

/* Numbers above 34 differ between C libraries: ETIMEDOUT is 116 here but 110 on Linux, so compare
   by name, not by number. */
#define EPERM 1
#define ENOENT 2
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EACCES 13
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define ENOTDIR 20
#define EINVAL 22
#define ENFILE 23
#define EMFILE 24
#define ENOTTY 25
#define ENOSPC 28
#define ENOSYS 88
#define ETIMEDOUT 116

#endif
