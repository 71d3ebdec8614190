/* Time intervals and high-resolution sleep. */
#ifndef DUOLINK_TARGET_TIME_H
#define DUOLINK_TARGET_TIME_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Carries an interval to nanosleep as whole seconds plus 0 to 999999999 nanoseconds; 1.5 s is {1,
   500000000}. */
struct timespec {
  time_t tv_sec;
  long tv_nsec;
};

int nanosleep(const struct timespec* request, struct timespec* remaining);

#ifdef __cplusplus
}
#endif

#endif
