/*
 * The link test application's own declarations: the task entry points, the task
 * tables and the reports that the tasks print with.
 */
#ifndef DUOLINK_APP_DUOLINK_H
#define DUOLINK_APP_DUOLINK_H

#include <bsp/spacewire.h>
#include <rtems.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

rtems_task Init(rtems_task_argument ignored);
rtems_task task1(rtems_task_argument unused);
rtems_task task2(rtems_task_argument unused);

extern rtems_name Task_name[3];
extern rtems_id Task_id[3];

/* The test tasks that a deliverable starts, in start order, ended by a null entry. */
struct test_task_start {
  int table_entry;
  rtems_task_entry entry_point;
  rtems_task_argument argument;
};
extern const struct test_task_start started_test_tasks[];

void print_config(spw_config* cnf);
void print_statistics(spw_stats* stats);
void check_init_config(spw_config* cnf);
extern const char* const lstates[6];
const char* link_status(int32_t status);

#ifdef __cplusplus
}
#endif

#endif
