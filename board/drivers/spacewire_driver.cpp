// The link driver's registration, its initialisation (two wait semaphores and a
// device node per controller on the bus) and its entries in the driver table,
// which pass each call to the controller's channel by minor number.
#include "drivers/spacewire_driver.h"

#include <rtems.h>
#include <rtems/io.h>

#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "drivers/spacewire_channel.h"
#include "models/spacewire_bus.h"

namespace board {

namespace {

// The running board's channel for controller `minor`; the board owns its channels.
SpaceWireChannel* channel(rtems_device_minor_number minor) {
  auto& channels = Board::current().spacewire_channels();
  return minor < channels.size() ? channels[minor].get() : nullptr;
}

[[noreturn]] void start_up_failure(const std::string& what, rtems_status_code status) {
  Board& board = Board::current();
  board.kernel_message("SpaceWire link driver: " + what + "\n");
  board.fatal(RTEMS_FATAL_SOURCE_BSP, static_cast<rtems_fatal_code>(status));
}

rtems_device_driver spacewire_initialize(rtems_device_major_number major, rtems_device_minor_number,
                                         void*) {
  Board& board = Board::current();
  SpaceWireBus& bus = board.spacewire();
  auto& channels = board.spacewire_channels();
  channels.clear();
  for (std::size_t i = 0; i < bus.size(); ++i) {
    const std::string node = "/dev/vlink" + std::to_string(i);
    const char digit = static_cast<char>('0' + i);
    rtems_id transmit_wait = 0;
    rtems_id receive_wait = 0;
    rtems_status_code status =
        rtems_semaphore_create(rtems_build_name('S', 'W', 'T', digit), 0,
                               RTEMS_COUNTING_SEMAPHORE | RTEMS_FIFO, 0, &transmit_wait);
    if (status == RTEMS_SUCCESSFUL) {
      status = rtems_semaphore_create(rtems_build_name('S', 'W', 'R', digit), 0,
                                      RTEMS_COUNTING_SEMAPHORE | RTEMS_FIFO, 0, &receive_wait);
    }
    if (status != RTEMS_SUCCESSFUL) {
      start_up_failure("cannot create the wait semaphores of " + node + ": " +
                           std::to_string(bus.size()) + " link controllers need " +
                           std::to_string(2 * bus.size()) +
                           " semaphores and the configuration allows " +
                           std::to_string(board.config().semaphores->maximum),
                       status);
    }
    LinkController& controller = bus.controller(i);
    channels.push_back(std::make_unique<SpaceWireChannel>(controller, transmit_wait, receive_wait));
    SpaceWireChannel* created = channels.back().get();
    controller.set_interrupt_handler([created] { created->interrupt(); });
    status = rtems_io_register_name(node.c_str(), major, static_cast<rtems_device_minor_number>(i));
    if (status != RTEMS_SUCCESSFUL) {
      start_up_failure("cannot register " + node, status);
    }
  }
  return RTEMS_SUCCESSFUL;
}

rtems_device_driver spacewire_open(rtems_device_major_number, rtems_device_minor_number minor,
                                   void*) {
  SpaceWireChannel* device = channel(minor);
  return device != nullptr ? device->open() : RTEMS_INVALID_NUMBER;
}

rtems_device_driver spacewire_close(rtems_device_major_number, rtems_device_minor_number minor,
                                    void*) {
  SpaceWireChannel* device = channel(minor);
  return device != nullptr ? device->close() : RTEMS_INVALID_NUMBER;
}

rtems_device_driver spacewire_read(rtems_device_major_number, rtems_device_minor_number minor,
                                   void* argument) {
  SpaceWireChannel* device = channel(minor);
  return device != nullptr ? device->read(*static_cast<rtems_libio_rw_args_t*>(argument))
                           : RTEMS_INVALID_NUMBER;
}

rtems_device_driver spacewire_write(rtems_device_major_number, rtems_device_minor_number minor,
                                    void* argument) {
  SpaceWireChannel* device = channel(minor);
  return device != nullptr ? device->write(*static_cast<rtems_libio_rw_args_t*>(argument))
                           : RTEMS_INVALID_NUMBER;
}

rtems_device_driver spacewire_control(rtems_device_major_number, rtems_device_minor_number minor,
                                      void* argument) {
  SpaceWireChannel* device = channel(minor);
  return device != nullptr ? device->control(*static_cast<rtems_libio_ioctl_args_t*>(argument))
                           : RTEMS_INVALID_NUMBER;
}

constexpr rtems_driver_address_table kSpaceWireDriver{spacewire_initialize, spacewire_open,
                                                      spacewire_close,      spacewire_read,
                                                      spacewire_write,      spacewire_control};

}  // namespace

void register_spacewire_driver() {
  rtems_device_major_number major = 0;
  const rtems_status_code status = rtems_io_register_driver(0, &kSpaceWireDriver, &major);
  if (status != RTEMS_SUCCESSFUL) {
    start_up_failure("cannot register in the driver table", status);
  }
}

}  // namespace board
