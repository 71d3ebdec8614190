/*
 * The executive's Classic API as the application and the board's drivers use it:
 * object names and identifiers, status codes, task modes and attributes, and the
 * task and semaphore directives. Plain C, so that target code and the host board
 * share one declaration of every type and value.
 */
#ifndef DUOLINK_PLATFORM_RTEMS_H
#define DUOLINK_PLATFORM_RTEMS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t rtems_name;
typedef uint32_t rtems_id;
typedef uintptr_t rtems_task_argument;
typedef void rtems_task;
typedef rtems_task (*rtems_task_entry)(rtems_task_argument);
typedef uint32_t rtems_task_priority;
typedef uint32_t rtems_mode;
typedef uint32_t rtems_attribute;
typedef uint32_t rtems_option;
typedef uint32_t rtems_interval;
typedef uint32_t rtems_fatal_code;

/* Packs four characters into an object name, the first in the most significant byte. */
#define rtems_build_name(c1, c2, c3, c4)                                            \
  ((rtems_name)(((uint32_t)(uint8_t)(c1) << 24) | ((uint32_t)(uint8_t)(c2) << 16) | \
                ((uint32_t)(uint8_t)(c3) << 8) | (uint32_t)(uint8_t)(c4)))

typedef enum {
  RTEMS_SUCCESSFUL = 0,
  RTEMS_TASK_EXITTED = 1,
  RTEMS_MP_NOT_CONFIGURED = 2,
  RTEMS_INVALID_NAME = 3,
  RTEMS_INVALID_ID = 4,
  RTEMS_TOO_MANY = 5,
  RTEMS_TIMEOUT = 6,
  RTEMS_OBJECT_WAS_DELETED = 7,
  RTEMS_INVALID_SIZE = 8,
  RTEMS_INVALID_ADDRESS = 9,
  RTEMS_INVALID_NUMBER = 10,
  RTEMS_NOT_DEFINED = 11,
  RTEMS_RESOURCE_IN_USE = 12,
  RTEMS_UNSATISFIED = 13,
  RTEMS_INCORRECT_STATE = 14,
  RTEMS_ALREADY_SUSPENDED = 15,
  RTEMS_ILLEGAL_ON_SELF = 16,
  RTEMS_ILLEGAL_ON_REMOTE_OBJECT = 17,
  RTEMS_CALLED_FROM_ISR = 18,
  RTEMS_INVALID_PRIORITY = 19,
  RTEMS_INVALID_CLOCK = 20,
  RTEMS_INVALID_NODE = 21,
  RTEMS_NOT_CONFIGURED = 22,
  RTEMS_NOT_OWNER_OF_RESOURCE = 23,
  RTEMS_NOT_IMPLEMENTED = 24,
  RTEMS_INTERNAL_ERROR = 25,
  RTEMS_NO_MEMORY = 26,
  RTEMS_IO_ERROR = 27
} rtems_status_code;

/* Sources of a fatal error, as the fatal-error handler reports them. */
typedef enum {
  INTERNAL_ERROR_CORE = 0,
  INTERNAL_ERROR_RTEMS_API = 1,
  RTEMS_FATAL_SOURCE_APPLICATION = 4,
  RTEMS_FATAL_SOURCE_EXIT = 5,
  RTEMS_FATAL_SOURCE_BSP = 6,
  RTEMS_FATAL_SOURCE_ASSERT = 7
} rtems_fatal_source;

/* The identifier that denotes the calling task. */
#define RTEMS_SELF ((rtems_id)0)

/* Priorities: lower numbers are more urgent. */
#define RTEMS_CURRENT_PRIORITY ((rtems_task_priority)0)

/* Task modes. Mode set 0 is preemptible, without time slicing, interrupts enabled. */
#define RTEMS_DEFAULT_MODES ((rtems_mode)0x00000000)
#define RTEMS_PREEMPT ((rtems_mode)0x00000000)
#define RTEMS_NO_PREEMPT ((rtems_mode)0x00000100)
#define RTEMS_NO_TIMESLICE ((rtems_mode)0x00000000)
#define RTEMS_TIMESLICE ((rtems_mode)0x00000200)
#define RTEMS_ASR ((rtems_mode)0x00000000)
#define RTEMS_NO_ASR ((rtems_mode)0x00000400)
#define RTEMS_INTERRUPT_LEVEL(level) ((rtems_mode)((level)&0xff))

/* Attributes. Attribute set 1 gives a task a floating-point context. */
#define RTEMS_DEFAULT_ATTRIBUTES ((rtems_attribute)0x00000000)
#define RTEMS_NO_FLOATING_POINT ((rtems_attribute)0x00000000)
#define RTEMS_FLOATING_POINT ((rtems_attribute)0x00000001)
#define RTEMS_LOCAL ((rtems_attribute)0x00000000)
#define RTEMS_FIFO ((rtems_attribute)0x00000000)
#define RTEMS_PRIORITY ((rtems_attribute)0x00000004)
#define RTEMS_COUNTING_SEMAPHORE ((rtems_attribute)0x00000000)
#define RTEMS_BINARY_SEMAPHORE ((rtems_attribute)0x00000010)
#define RTEMS_SIMPLE_BINARY_SEMAPHORE ((rtems_attribute)0x00000020)

/* Options of blocking directives. */
#define RTEMS_DEFAULT_OPTIONS ((rtems_option)0x00000000)
#define RTEMS_WAIT ((rtems_option)0x00000000)
#define RTEMS_NO_WAIT ((rtems_option)0x00000001)

/* A time-out of 0 ticks waits for ever. */
#define RTEMS_NO_TIMEOUT ((rtems_interval)0)

#define RTEMS_MINIMUM_STACK_SIZE ((size_t)4096)

rtems_status_code rtems_task_create(rtems_name name, rtems_task_priority initial_priority,
                                    size_t stack_size, rtems_mode initial_modes,
                                    rtems_attribute attribute_set, rtems_id* id);
rtems_status_code rtems_task_start(rtems_id id, rtems_task_entry entry_point,
                                   rtems_task_argument argument);
rtems_status_code rtems_task_delete(rtems_id id);

rtems_status_code rtems_semaphore_create(rtems_name name, uint32_t count,
                                         rtems_attribute attribute_set,
                                         rtems_task_priority priority_ceiling, rtems_id* id);
rtems_status_code rtems_semaphore_obtain(rtems_id id, rtems_option option_set,
                                         rtems_interval timeout);
rtems_status_code rtems_semaphore_release(rtems_id id);

/* Ends the system with a fatal error; does not return. */
void rtems_fatal(rtems_fatal_source source, rtems_fatal_code code) __attribute__((noreturn));

/* The assertion handler: prints its report on the kernel message port and halts. */
void __assert_func(const char* file, int line, const char* function, const char* expression)
    __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
