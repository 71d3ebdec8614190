/* Giving the processor to the next ready task of the same priority. */
#ifndef DUOLINK_TARGET_SCHED_H
#define DUOLINK_TARGET_SCHED_H

#ifdef __cplusplus
extern "C" {
#endif

int sched_yield(void);

#ifdef __cplusplus
}
#endif

#endif
