/*
 * The records in which the application's build-time configuration hands its
 * settings to the executive, the file layer and the I/O manager. The tables are
 * produced by <rtems/confdefs.h>; the executive reads them by name at start-up.
 */
#ifndef DUOLINK_PLATFORM_RTEMS_CONFIG_H
#define DUOLINK_PLATFORM_RTEMS_CONFIG_H

#include <rtems.h>
#include <rtems/io.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the record types and external tables through which settings fixed at build time reach
   the running executive. The one source file that defines CONFIGURE_INIT gets the definitions;
   other files see just these declarations. A table of open length has either a count beside it, as
   the drivers, schedulers and extensions do, or a null row at its end, as the file-system types
   do. The definitions fill the records by position, so a member moved here must also move in the
   initialisers of confdefs.h. */
typedef struct {
  rtems_name name;
  size_t stack_size;
  rtems_task_priority initial_priority;
  rtems_attribute attribute_set;
  rtems_task_entry entry_point;
  rtems_mode mode_set;
  rtems_task_argument argument;
} rtems_initialization_tasks_table;

typedef struct {
  /* Taken from the size of the table; 0, with a null table pointer, when the application does not
     ask for initialisation tasks. */
  uint32_t number_of_initialization_tasks;
  const rtems_initialization_tasks_table* User_initialization_tasks_table;
} rtems_api_configuration_table;

/* Hooks that the executive calls on task and system events; null entries are skipped. */
typedef struct {
  void (*thread_create)(rtems_id executing, rtems_id created);
  void (*thread_delete)(rtems_id executing, rtems_id deleted);
  void (*fatal)(rtems_fatal_source source, int always_set_to_false, rtems_fatal_code code);
} rtems_extensions_table;

typedef void* (*rtems_stack_allocate_hook)(size_t size);
typedef void (*rtems_stack_free_hook)(void* stack);

typedef struct {
  /* Covers one thread more than the task limit, plus the semaphores: 8 tasks and 4 semaphores give
     9 * 376 + 4 * 72 = 3672 bytes. */
  uintptr_t work_space_size;
  /* Counts a minimum-size stack for each task and the idle task's stack, each with 16 bytes of
     overhead, then the extra reserve and 8 closing bytes. With 8 tasks, 4096-byte stacks and 12288
     extra bytes that is 9 * 4112 + 12288 + 8 = 49304. A task created with a larger stack must find
     the difference in the extra reserve. */
  uint32_t stack_space_size;
  uint32_t microseconds_per_tick;
  /* Applies to tasks that run in RTEMS_TIMESLICE mode; 50 ticks of 10000 microseconds make a slice
     of half a second. */
  uint32_t ticks_per_timeslice;
  void* (*idle_task)(uintptr_t ignored);
  uint32_t idle_task_stack_size;
  /* Forms a pair with stack_free_hook: a stack obtained from one is given back through the other,
     so replace both together. */
  rtems_stack_allocate_hook stack_allocate_hook;
  rtems_stack_free_hook stack_free_hook;
  int do_zero_of_workspace;
  int unified_work_area;
  uint32_t number_of_initial_extensions;
  const rtems_extensions_table* User_extension_table;
} rtems_configuration_table;

/* The limit of one class of executive objects. */
typedef struct {
  uint32_t maximum;
} Objects_Information;

typedef struct {
  /* Four characters held as text, such as "UPD ", unlike object names, which are packed into an
     integer. */
  const char* name;
  uint32_t maximum_priority;
} Scheduler_Control;

typedef int (*rtems_filesystem_fsmount_me_t)(const void* mount_table_entry, const void* data);

typedef struct {
  const char* type;
  rtems_filesystem_fsmount_me_t mount_h;
} rtems_filesystem_table_t;

typedef enum { RTEMS_FILESYSTEM_READ_ONLY, RTEMS_FILESYSTEM_READ_WRITE } rtems_filesystem_options_t;

typedef struct {
  const char* source;
  const char* target;
  /* Selects a row of rtems_filesystem_table by its type text. The root mount uses "/" here, the
     same text as the in-memory file system's row, and leaves source and target null. */
  const char* filesystemtype;
  rtems_filesystem_options_t options;
  const void* data;
} rtems_filesystem_mount_configuration;

/* The tables and values that the configuration defines. */
extern const rtems_configuration_table Configuration;
extern const rtems_api_configuration_table Configuration_RTEMS_API;
/* Defined only when CONFIGURE_RTEMS_INIT_TASKS_TABLE is set; code that must also link without it
   should go through Configuration_RTEMS_API. */
extern const rtems_initialization_tasks_table Initialization_tasks[];
extern const rtems_extensions_table _User_extensions_Initial_extensions[];
extern Objects_Information _RTEMS_tasks_Information;
extern Objects_Information _Semaphore_Information;
extern const Scheduler_Control _Scheduler_Table[];
extern const uint32_t _Scheduler_Count;
/* A driver's major number is its index here; rows that the configuration does not fill are all
   null. */
extern const rtems_driver_address_table _IO_Driver_address_table[];
extern const uint32_t _IO_Number_of_drivers;
/* Defined, like the root mount below, only when CONFIGURE_USE_IMFS_AS_BASE_FILESYSTEM is set. */
extern const rtems_filesystem_table_t rtems_filesystem_table[];
extern const rtems_filesystem_mount_configuration rtems_filesystem_root_configuration;
extern rtems_libio_t rtems_libio_iops[];
extern const uint32_t rtems_libio_number_iops;
extern const size_t rtems_minimum_stack_size;
extern const size_t _Thread_Maximum_name_size;
/* The bound is not visible here, so take the length from _ISR_Stack_size; sizeof does not compile
   on this declaration. This stack is an array of its own and is not part of stack_space_size. */
extern char _ISR_Stack_area_begin[];
extern const size_t _ISR_Stack_size;

/* The platform's parts that the configuration names. */
rtems_device_driver console_initialize(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver console_open(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver console_close(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver console_read(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver console_write(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver console_control(rtems_device_major_number, rtems_device_minor_number, void*);
rtems_device_driver Clock_initialize(rtems_device_major_number, rtems_device_minor_number, void*);
void* bsp_idle_thread(uintptr_t ignored);
void* _Workspace_Allocate(size_t size);
void _Workspace_Free(void* block);
int IMFS_initialize_support(const void* mount_table_entry, const void* data);
void rtems_heap_null_extend(void);
void newlib_create_hook(rtems_id executing, rtems_id created);
/* Fills the thread_delete slot of the first extension, despite its different name. */
void newlib_terminate_hook(rtems_id executing, rtems_id deleted);
void bsp_fatal_extension(rtems_fatal_source source, int always_set_to_false, rtems_fatal_code code);
extern const char* bsp_boot_cmdline;

#ifdef __cplusplus
}
#endif

#endif
