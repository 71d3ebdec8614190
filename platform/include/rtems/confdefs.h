/*
 * The executive's configuration mechanism. An application sets CONFIGURE_*
 * values and includes this header in exactly one file with CONFIGURE_INIT
 * defined; the header then defines, under the names the executive reads, the
 * configuration record, the object limits, the initialisation-task table, the
 * device driver table, the descriptor table, the scheduler and the root file
 * system. Values the application leaves unset take the defaults below.
 */
#ifndef DUOLINK_PLATFORM_RTEMS_CONFDEFS_H
#define DUOLINK_PLATFORM_RTEMS_CONFDEFS_H

#include <rtems.h>
#include <rtems/config.h>
#include <rtems/io.h>

#ifdef CONFIGURE_INIT

#ifdef __cplusplus
extern "C" {
#endif

/* Clock. */
#ifndef CONFIGURE_MICROSECONDS_PER_TICK
#define CONFIGURE_MICROSECONDS_PER_TICK 10000
#endif
#ifndef CONFIGURE_TICKS_PER_TIMESLICE
#define CONFIGURE_TICKS_PER_TIMESLICE 50
#endif

/* Object limits. */
#ifndef CONFIGURE_MAXIMUM_TASKS
#define CONFIGURE_MAXIMUM_TASKS 0
#endif
#ifndef CONFIGURE_MAXIMUM_SEMAPHORES
#define CONFIGURE_MAXIMUM_SEMAPHORES 0
#endif
#ifndef CONFIGURE_MAXIMUM_FILE_DESCRIPTORS
#define CONFIGURE_MAXIMUM_FILE_DESCRIPTORS 3
#endif
#ifndef CONFIGURE_MAXIMUM_DRIVERS
#define CONFIGURE_MAXIMUM_DRIVERS 4
#endif
#ifndef CONFIGURE_MAXIMUM_THREAD_NAME_SIZE
#define CONFIGURE_MAXIMUM_THREAD_NAME_SIZE 16
#endif

/* Stacks. */
#ifndef CONFIGURE_MINIMUM_TASK_STACK_SIZE
#define CONFIGURE_MINIMUM_TASK_STACK_SIZE RTEMS_MINIMUM_STACK_SIZE
#endif
#ifndef CONFIGURE_IDLE_TASK_STACK_SIZE
#define CONFIGURE_IDLE_TASK_STACK_SIZE CONFIGURE_MINIMUM_TASK_STACK_SIZE
#endif
#ifndef CONFIGURE_INTERRUPT_STACK_SIZE
#define CONFIGURE_INTERRUPT_STACK_SIZE CONFIGURE_MINIMUM_TASK_STACK_SIZE
#endif
#ifndef CONFIGURE_EXTRA_TASK_STACKS
#define CONFIGURE_EXTRA_TASK_STACKS 0
#endif
#ifndef CONFIGURE_IDLE_TASK_BODY
#define CONFIGURE_IDLE_TASK_BODY bsp_idle_thread
#endif

/*
 * Every stack comes from the workspace allocator, which adds a block header to
 * each allocation and keeps one closing block for the whole area.
 */
#define _CONFIGURE_HEAP_BLOCK_OVERHEAD 16
#define _CONFIGURE_HEAP_AREA_OVERHEAD 8
#define _CONFIGURE_STACK_SPACE_SIZE                                             \
  ((CONFIGURE_MAXIMUM_TASKS) *                                                  \
       ((CONFIGURE_MINIMUM_TASK_STACK_SIZE) + _CONFIGURE_HEAP_BLOCK_OVERHEAD) + \
   (CONFIGURE_IDLE_TASK_STACK_SIZE) + _CONFIGURE_HEAP_BLOCK_OVERHEAD +          \
   (CONFIGURE_EXTRA_TASK_STACKS) + _CONFIGURE_HEAP_AREA_OVERHEAD)

/* The executive's own allocations for each object and thread. */
#define _CONFIGURE_WORKSPACE_PER_THREAD 376
#define _CONFIGURE_WORKSPACE_PER_SEMAPHORE 72
#define _CONFIGURE_WORK_SPACE_SIZE                                     \
  (((CONFIGURE_MAXIMUM_TASKS) + 1) * _CONFIGURE_WORKSPACE_PER_THREAD + \
   (CONFIGURE_MAXIMUM_SEMAPHORES)*_CONFIGURE_WORKSPACE_PER_SEMAPHORE)

/* Scheduler. */
#ifndef CONFIGURE_MAXIMUM_PRIORITY
#define CONFIGURE_MAXIMUM_PRIORITY 255
#endif
#ifndef CONFIGURE_SCHEDULER_NAME
#define CONFIGURE_SCHEDULER_NAME "UPD "
#endif

const Scheduler_Control _Scheduler_Table[] = {
    {CONFIGURE_SCHEDULER_NAME, CONFIGURE_MAXIMUM_PRIORITY}};
const uint32_t _Scheduler_Count = 1;

/* Initial extensions: the C library's per-task state and the board's fatal-error hook. */
const rtems_extensions_table _User_extensions_Initial_extensions[] = {
    {newlib_create_hook, newlib_terminate_hook, 0}, {0, 0, bsp_fatal_extension}};

const rtems_configuration_table Configuration = {
    _CONFIGURE_WORK_SPACE_SIZE,
    _CONFIGURE_STACK_SPACE_SIZE,
    CONFIGURE_MICROSECONDS_PER_TICK,
    CONFIGURE_TICKS_PER_TIMESLICE,
    CONFIGURE_IDLE_TASK_BODY,
    CONFIGURE_IDLE_TASK_STACK_SIZE,
    _Workspace_Allocate,
    _Workspace_Free,
    0, /* the workspace is not cleared at start-up */
    0, /* the workspace is separate from the program heap */
    sizeof(_User_extensions_Initial_extensions) / sizeof(_User_extensions_Initial_extensions[0]),
    _User_extensions_Initial_extensions};

Objects_Information _RTEMS_tasks_Information = {CONFIGURE_MAXIMUM_TASKS};
Objects_Information _Semaphore_Information = {CONFIGURE_MAXIMUM_SEMAPHORES};

/* Initialisation tasks. */
#ifdef CONFIGURE_RTEMS_INIT_TASKS_TABLE
#ifndef CONFIGURE_INIT_TASK_NAME
#define CONFIGURE_INIT_TASK_NAME rtems_build_name('U', 'I', '1', ' ')
#endif
#ifndef CONFIGURE_INIT_TASK_STACK_SIZE
#define CONFIGURE_INIT_TASK_STACK_SIZE CONFIGURE_MINIMUM_TASK_STACK_SIZE
#endif
#ifndef CONFIGURE_INIT_TASK_PRIORITY
#define CONFIGURE_INIT_TASK_PRIORITY 1
#endif
#ifndef CONFIGURE_INIT_TASK_ATTRIBUTES
#define CONFIGURE_INIT_TASK_ATTRIBUTES RTEMS_DEFAULT_ATTRIBUTES
#endif
#ifndef CONFIGURE_INIT_TASK_ENTRY_POINT
#define CONFIGURE_INIT_TASK_ENTRY_POINT Init
#endif
#ifndef CONFIGURE_INIT_TASK_INITIAL_MODES
#define CONFIGURE_INIT_TASK_INITIAL_MODES RTEMS_NO_PREEMPT
#endif
#ifndef CONFIGURE_INIT_TASK_ARGUMENTS
#define CONFIGURE_INIT_TASK_ARGUMENTS 0
#endif
const rtems_initialization_tasks_table Initialization_tasks[] = {
    {CONFIGURE_INIT_TASK_NAME, CONFIGURE_INIT_TASK_STACK_SIZE, CONFIGURE_INIT_TASK_PRIORITY,
     CONFIGURE_INIT_TASK_ATTRIBUTES, CONFIGURE_INIT_TASK_ENTRY_POINT,
     CONFIGURE_INIT_TASK_INITIAL_MODES, (rtems_task_argument)(CONFIGURE_INIT_TASK_ARGUMENTS)}};
const rtems_api_configuration_table Configuration_RTEMS_API = {
    sizeof(Initialization_tasks) / sizeof(Initialization_tasks[0]), Initialization_tasks};
#else
const rtems_api_configuration_table Configuration_RTEMS_API = {0, 0};
#endif

/* Device drivers: the console and the clock first, the rest free for drivers that register. */
#ifdef CONFIGURE_APPLICATION_NEEDS_CONSOLE_DRIVER
#define _CONFIGURE_CONSOLE_DRIVER \
  {console_initialize, console_open, console_close, console_read, console_write, console_control},
#else
#define _CONFIGURE_CONSOLE_DRIVER
#endif
#ifdef CONFIGURE_APPLICATION_NEEDS_CLOCK_DRIVER
#define _CONFIGURE_CLOCK_DRIVER {Clock_initialize, 0, 0, 0, 0, 0},
#else
#define _CONFIGURE_CLOCK_DRIVER
#endif
const rtems_driver_address_table _IO_Driver_address_table[CONFIGURE_MAXIMUM_DRIVERS] = {
    _CONFIGURE_CONSOLE_DRIVER _CONFIGURE_CLOCK_DRIVER};
const uint32_t _IO_Number_of_drivers = CONFIGURE_MAXIMUM_DRIVERS;

/* File layer. */
rtems_libio_t rtems_libio_iops[CONFIGURE_MAXIMUM_FILE_DESCRIPTORS];
const uint32_t rtems_libio_number_iops = CONFIGURE_MAXIMUM_FILE_DESCRIPTORS;

#ifdef CONFIGURE_USE_IMFS_AS_BASE_FILESYSTEM
const rtems_filesystem_table_t rtems_filesystem_table[] = {{"/", IMFS_initialize_support}, {0, 0}};
const rtems_filesystem_mount_configuration rtems_filesystem_root_configuration = {
    0, 0, "/", RTEMS_FILESYSTEM_READ_WRITE, 0};
#endif

const size_t rtems_minimum_stack_size = CONFIGURE_MINIMUM_TASK_STACK_SIZE;
const size_t _Thread_Maximum_name_size = CONFIGURE_MAXIMUM_THREAD_NAME_SIZE;
char _ISR_Stack_area_begin[CONFIGURE_INTERRUPT_STACK_SIZE];
const size_t _ISR_Stack_size = CONFIGURE_INTERRUPT_STACK_SIZE;

#ifdef __cplusplus
}
#endif

#endif /* CONFIGURE_INIT */

#endif
