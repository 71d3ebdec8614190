/*
 * The executive's I/O manager: the device driver table and the argument records
 * that the file layer hands to a driver's entry points.
 */
#ifndef DUOLINK_PLATFORM_RTEMS_IO_H
#define DUOLINK_PLATFORM_RTEMS_IO_H

#include <rtems.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defines what passes between the file layer and a device driver. A descriptor keeps its device's
   major number, which picks the row of the driver table, and the minor number, which tells the
   driver which of its devices is meant. The details of a request travel in an argument record
   passed as void*, so the record must match the entry called: open and close share one type, read
   and write another, and control has its own. */
typedef uint32_t rtems_device_major_number;
typedef uint32_t rtems_device_minor_number;
typedef rtems_status_code rtems_device_driver;
typedef rtems_device_driver (*rtems_device_driver_entry)(rtems_device_major_number major,
                                                         rtems_device_minor_number minor,
                                                         void* argument);

/* Entries may be null: the clock driver supplies initialization_entry alone. */
typedef struct {
  rtems_device_driver_entry initialization_entry;
  rtems_device_driver_entry open_entry;
  rtems_device_driver_entry close_entry;
  rtems_device_driver_entry read_entry;
  rtems_device_driver_entry write_entry;
  rtems_device_driver_entry control_entry;
} rtems_driver_address_table;

struct rtems_libio_tt;

typedef struct {
  struct rtems_libio_tt* iop;
  uint32_t flags;
  uint32_t mode;
} rtems_libio_open_close_args_t;

typedef struct {
  struct rtems_libio_tt* iop;
  long offset;
  char* buffer;
  size_t count; /* the caller's count, whole */
  uint32_t flags;
  /* Set by the driver to what it really transferred, which may be less than count. */
  size_t bytes_moved;
} rtems_libio_rw_args_t;

typedef struct {
  struct rtems_libio_tt* iop;
  unsigned long command;
  void* buffer;
  /* The result for the caller of ioctl, separate from the status code that the entry returns. */
  int ioctl_return;
} rtems_libio_ioctl_args_t;

/* A descriptor of the file layer. */
typedef struct rtems_libio_tt {
  uint32_t flags;
  rtems_device_major_number major;
  rtems_device_minor_number minor;
  long offset;
  void* data1;
} rtems_libio_t;

/* Descriptor flags. */
#define LIBIO_FLAGS_OPEN 0x0100u
/* Access bits combine: a descriptor open for both reading and writing carries 0x0106. */
#define LIBIO_FLAGS_READ 0x0002u
#define LIBIO_FLAGS_WRITE 0x0004u

/* The major number actually assigned comes back through registered_major; use that one when naming
   the device. */
rtems_status_code rtems_io_register_driver(rtems_device_major_number major,
                                           const rtems_driver_address_table* driver_table,
                                           rtems_device_major_number* registered_major);
rtems_status_code rtems_io_register_name(const char* device_name, rtems_device_major_number major,
                                         rtems_device_minor_number minor);

#ifdef __cplusplus
}
#endif

#endif
