/* Opening files and device nodes. */
#ifndef DUOLINK_TARGET_FCNTL_H
#define DUOLINK_TARGET_FCNTL_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define O_RDONLY 0
#define O_WRONLY 1
#define O_RDWR 2
/* Mask the flags with this, then compare: O_RDONLY is 0, so no bit test finds it. */
#define O_ACCMODE 3

/* Returns -1 on failure, with the reason in errno. */
int open(const char* path, int flags, ...);

#ifdef __cplusplus
}
#endif

#endif
