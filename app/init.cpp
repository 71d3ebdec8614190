/*
 * The initialisation task: prints the banner, creates the transmit task "SEND"
 * and the receive task "RECV", starts those that this deliverable runs and
 * deletes itself. It runs without preemption, so no test task runs before it
 * has deleted itself.
 */
#include <rtems.h>
#include <stdio.h>

#include "duolink.h"

/*
 * Part of every build, NDEBUG or not: a failed directive stops the system with
 * the platform's assertion report, under the program's name.
 */
#define duolink_assert(expression) \
  ((expression) ? (void)0 : __assert_func("duolink", __LINE__, __func__, #expression))

rtems_name Task_name[3];
rtems_id Task_id[3];

rtems_task Init(rtems_task_argument ignored) {
  (void)ignored;
  rtems_status_code status;

  puts("******** Starting RTEMS Spacewire test 2 ********");

  Task_name[1] = rtems_build_name('S', 'E', 'N', 'D');
  Task_name[2] = rtems_build_name('R', 'E', 'C', 'V');

  status = rtems_task_create(Task_name[1], 1, 8192, RTEMS_DEFAULT_MODES, RTEMS_FLOATING_POINT,
                             &Task_id[1]);
  duolink_assert(status == RTEMS_SUCCESSFUL);
  status = rtems_task_create(Task_name[2], 1, 8192, RTEMS_DEFAULT_MODES, RTEMS_FLOATING_POINT,
                             &Task_id[2]);
  duolink_assert(status == RTEMS_SUCCESSFUL);

  for (const struct test_task_start* start = started_test_tasks; start->entry_point != NULL;
       ++start) {
    status = rtems_task_start(Task_id[start->table_entry], start->entry_point, start->argument);
    duolink_assert(status == RTEMS_SUCCESSFUL);
  }

  status = rtems_task_delete(RTEMS_SELF);
  duolink_assert(status == RTEMS_SUCCESSFUL);
}
