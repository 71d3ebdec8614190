// The console driver in slot 0 of the driver table: the node "/dev/console" over
// the polled UART that the UART console driver took first. Reading gives nothing:
// the board has no console input.
#include <rtems/config.h>
#include <rtems/io.h>

#include "console/uart.h"
#include "drivers/uart_driver.h"

extern "C" {

rtems_device_driver console_initialize(rtems_device_major_number major,
                                       rtems_device_minor_number minor, void* argument) {
  (void)minor;
  (void)argument;
  if (board::console_uart(board::DriverManager::current()) == nullptr) {
    return RTEMS_IO_ERROR;  // no UART on the bus, or none given to the driver
  }
  return rtems_io_register_name("/dev/console", major, 0);
}

rtems_device_driver console_open(rtems_device_major_number, rtems_device_minor_number, void*) {
  return RTEMS_SUCCESSFUL;
}

rtems_device_driver console_close(rtems_device_major_number, rtems_device_minor_number, void*) {
  return RTEMS_SUCCESSFUL;
}

rtems_device_driver console_read(rtems_device_major_number, rtems_device_minor_number,
                                 void* argument) {
  static_cast<rtems_libio_rw_args_t*>(argument)->bytes_moved = 0;
  return RTEMS_SUCCESSFUL;
}

rtems_device_driver console_write(rtems_device_major_number, rtems_device_minor_number,
                                  void* argument) {
  auto* args = static_cast<rtems_libio_rw_args_t*>(argument);
  board::console_uart(board::DriverManager::current())
      ->transmit(std::string_view(args->buffer, args->count));
  args->bytes_moved = args->count;
  return RTEMS_SUCCESSFUL;
}

// The platform's console driver answers the terminal's own requests and refuses
// any other number with RTEMS_INVALID_NUMBER, which the file layer gives as EINVAL.
// The application makes no terminal request, so the board's console knows none:
// a link driver request on a console descriptor is refused rather than ignored.
rtems_device_driver console_control(rtems_device_major_number, rtems_device_minor_number,
                                    void* argument) {
  (void)argument;
  return RTEMS_INVALID_NUMBER;
}

}  // extern "C"
