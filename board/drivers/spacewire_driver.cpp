// The link driver: the driver manager gives it the link controllers; the first
// registers the driver's entries in the first free slot of the driver table, whose
// initialisation creates two wait semaphores, a channel and a device node for each
// controller. The entries pass each call to the channel of their minor number. A
// board whose configuration has too few semaphores stops with a fatal error.
#include "drivers/spacewire_driver.h"

#include <drvmgr/drivers.h>
#include <rtems.h>
#include <rtems/io.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "drivers/spacewire_channel.h"
#include "models/link_controller.h"

namespace board {

namespace {

// Set-up runs in stages: the driver manager calls the device initialisation for a controller, the
// one with driver minor 0 enters the table, and the table's initialise entry then builds the
// channels. A channel is stored as its device's state, and the controller's interrupt reaches it
// through a captured pointer. Open, close, read, write and control hold nothing themselves: they
// look the channel up by minor number on each call. One number therefore ties everything together:
// the device's driver minor is also the node's suffix and the minor registered for it.
constexpr std::uint64_t kSpaceWireIds[] = {DRIVER_TESSEL_SPW_ID};

// Declared ahead because of a cycle: the driver record names this function, its body needs the
// entry table, and the table's functions need the driver record.
void spacewire_device_init(Device& device);

constexpr Driver kSpaceWireDriver{"SpaceWire link controller driver", DRVMGR_BUS_TYPE_TESSEL,
                                  kSpaceWireIds, spacewire_device_init};

SpaceWireChannel* channel(rtems_device_minor_number minor) {
  return spacewire_channel(DriverManager::current(), minor);
}

// Prints the message before the fatal call, which ends the run; `status` becomes the fatal code.
[[noreturn]] void start_up_failure(const std::string& what, rtems_status_code status) {
  const DriverServices& services = DriverManager::current().services();
  services.kernel_message("SpaceWire link driver: " + what + "\n");
  services.fatal(RTEMS_FATAL_SOURCE_BSP, static_cast<rtems_fatal_code>(status));
  std::abort();  // the fatal path does not return
}

rtems_device_driver spacewire_initialize(rtems_device_major_number major, rtems_device_minor_number,
                                         void*) {
  const DriverManager& manager = DriverManager::current();
  const std::vector<Device*> devices = manager.devices_of(kSpaceWireDriver);
  for (Device* device : devices) {
    const std::size_t i = device->minor_drv();
    const std::string node = "/dev/vlink" + std::to_string(i);
    const char digit = static_cast<char>('0' + i);
    rtems_id transmit_wait = 0;
    rtems_id receive_wait = 0;
    // Both semaphores start at 0, so a wait blocks until the channel's wake releases a unit. They
    // count because a wake releases one unit per waiting task: three waiters take three units.
    rtems_status_code status =
        rtems_semaphore_create(rtems_build_name('S', 'W', 'T', digit), 0,
                               RTEMS_COUNTING_SEMAPHORE | RTEMS_FIFO, 0, &transmit_wait);
    // The second is created only after the first succeeded, so `status` keeps the first failure.
    if (status == RTEMS_SUCCESSFUL) {
      status = rtems_semaphore_create(rtems_build_name('S', 'W', 'R', digit), 0,
                                      RTEMS_COUNTING_SEMAPHORE | RTEMS_FIFO, 0, &receive_wait);
    }
    if (status != RTEMS_SUCCESSFUL) {
      // Two semaphores per controller: three controllers need 2 * 3 = 6.
      start_up_failure("cannot create the wait semaphores of " + node + ": " +
                           std::to_string(devices.size()) + " link controllers need " +
                           std::to_string(2 * devices.size()) +
                           " semaphores and the configuration allows " +
                           std::to_string(manager.services().semaphore_limit),
                       status);
    }
    LinkController& controller = *static_cast<LinkController*>(device->hardware());
    auto created = std::make_unique<SpaceWireChannel>(controller, manager.services(), transmit_wait,
                                                      receive_wait);
    // Taken before the move below, which leaves `created` null. The channel itself stays at the
    // same address, so the handler's pointer holds for as long as the device keeps its state.
    SpaceWireChannel* handler = created.get();
    controller.set_interrupt_handler([handler] { handler->interrupt(); });
    device->set_state(std::move(created));
    device->setting = node;
    // Registered last, so the path appears only once the channel and its interrupt handler are in
    // place.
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

// Filled by position: the order must stay initialise, open, close, read, write, control.
constexpr rtems_driver_address_table kSpaceWireEntries{spacewire_initialize, spacewire_open,
                                                       spacewire_close,      spacewire_read,
                                                       spacewire_write,      spacewire_control};

// The first controller puts the driver's entries into the driver table; their
// initialisation sets up every controller that the driver took.
void spacewire_device_init(Device& device) {
  // Later controllers need no entry of their own, but the initialise entry walks the devices just
  // once, so it must run after the manager has taken them all.
  if (device.minor_drv() != 0) {
    return;
  }
  rtems_device_major_number major = 0;
  // Major 0 asks for a free slot. The number returned is not needed here, since the initialise
  // entry is passed its own major.
  const rtems_status_code status = rtems_io_register_driver(0, &kSpaceWireEntries, &major);
  if (status != RTEMS_SUCCESSFUL) {
    start_up_failure("cannot register in the driver table", status);
  }
}

}  // namespace

const Driver& spacewire_driver() { return kSpaceWireDriver; }

// The device keeps ownership of the channel; callers only borrow the pointer and must test it for
// null.
SpaceWireChannel* spacewire_channel(const DriverManager& manager, std::size_t minor) {
  Device* device = manager.device_of(kSpaceWireDriver, minor);
  return device != nullptr ? device->state<SpaceWireChannel>() : nullptr;
}

}  // namespace board

extern "C" void tessel_spw_register_drv(void) {
  board::DriverManager::current().register_driver(board::kSpaceWireDriver);
}
