/* The calling task's error number and the error numbers of the target C library. */
#ifndef DUOLINK_TARGET_ERRNO_H
#define DUOLINK_TARGET_ERRNO_H

#include <sys/errno.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each task has its own error number; this gives the calling task's. */
int* __errno(void);
#define errno (*__errno())

#ifdef __cplusplus
}
#endif

#endif
