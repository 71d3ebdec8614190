/* Basic system types of the target C library. */
#ifndef DUOLINK_TARGET_SYS_TYPES_H
#define DUOLINK_TARGET_SYS_TYPES_H

#include <stddef.h>

typedef int ssize_t;
typedef unsigned int mode_t;
typedef long off_t;
typedef long time_t;

#endif
