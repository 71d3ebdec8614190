/*
 * The executive's build-time configuration for every duolink deliverable: the
 * clock tick, the object limits, the one initialisation task that runs Init, the
 * device driver slots, the descriptors, the scheduler, the stacks and the root
 * file system. The executive reads the tables that this file defines by name.
 */
#include <rtems.h>

#include "duolink.h"

/* The link driver waits on two semaphores per link controller; the board has two. */
#define DUOLINK_SPACEWIRE_CONTROLLERS 2

#define CONFIGURE_APPLICATION_NEEDS_CONSOLE_DRIVER
#define CONFIGURE_APPLICATION_NEEDS_CLOCK_DRIVER
#define CONFIGURE_MICROSECONDS_PER_TICK 10000
#define CONFIGURE_TICKS_PER_TIMESLICE 50

#define CONFIGURE_MAXIMUM_TASKS 8
#define CONFIGURE_MAXIMUM_SEMAPHORES (2 * DUOLINK_SPACEWIRE_CONTROLLERS)
#define CONFIGURE_MAXIMUM_DRIVERS 16
#define CONFIGURE_MAXIMUM_FILE_DESCRIPTORS 32
#define CONFIGURE_MAXIMUM_THREAD_NAME_SIZE 16

#define CONFIGURE_USE_IMFS_AS_BASE_FILESYSTEM

#define CONFIGURE_SCHEDULER_NAME "UPD "
#define CONFIGURE_MAXIMUM_PRIORITY 255

#define CONFIGURE_MINIMUM_TASK_STACK_SIZE 4096
#define CONFIGURE_IDLE_TASK_BODY bsp_idle_thread
#define CONFIGURE_IDLE_TASK_STACK_SIZE 4096
#define CONFIGURE_INTERRUPT_STACK_SIZE 4096
/* Room for the part of the two test tasks' 8192-byte stacks above the minimum. */
#define CONFIGURE_EXTRA_TASK_STACKS (3 * 4096)

#define CONFIGURE_RTEMS_INIT_TASKS_TABLE
#define CONFIGURE_INIT_TASK_NAME rtems_build_name('U', 'I', '1', ' ')
#define CONFIGURE_INIT_TASK_STACK_SIZE 4096
#define CONFIGURE_INIT_TASK_PRIORITY 100
#define CONFIGURE_INIT_TASK_ATTRIBUTES RTEMS_DEFAULT_ATTRIBUTES
#define CONFIGURE_INIT_TASK_ENTRY_POINT Init
#define CONFIGURE_INIT_TASK_INITIAL_MODES \
  (RTEMS_NO_PREEMPT | RTEMS_NO_TIMESLICE | RTEMS_INTERRUPT_LEVEL(0))
#define CONFIGURE_INIT_TASK_ARGUMENTS (&bsp_boot_cmdline)

#define CONFIGURE_INIT
#include <rtems/confdefs.h>
