/*
 * The receive task. Not built yet: until it is, the task prints nothing and
 * waits, a second at a time.
 */
#include <unistd.h>

#include "duolink.h"

rtems_task task2(rtems_task_argument unused) {
  (void)unused;
  for (;;) {
    sleep(1);
  }
}
