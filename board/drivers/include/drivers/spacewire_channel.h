// The link driver's side of one link controller: the device's open, close, read,
// write and control requests, and the controller's interrupt, which wakes the
// tasks that wait in the driver. Each entry runs in the calling task; waits block
// it on the channel's two semaphores, so other tasks run meanwhile.
#pragma once

#include <bsp/spacewire.h>
#include <rtems.h>
#include <rtems/io.h>

#include <cstddef>
#include <cstdint>

#include "drvmgr/driver_manager.h"
#include "models/link_controller.h"

namespace board {

class EventScheduler;
class Executive;
class Semaphores;

// The driver's state in a link controller's device.
class SpaceWireChannel final : public DeviceState {
 public:
  // The largest packet that one write sends.
  static constexpr std::uint32_t kMaximumWrite = 1024;

  // `services` lends the executive's semaphores and dispatching and the clock's ticks.
  SpaceWireChannel(LinkController& controller, const DriverServices& services,
                   rtems_id transmit_wait, rtems_id receive_wait);
  SpaceWireChannel(const SpaceWireChannel&) = delete;
  SpaceWireChannel& operator=(const SpaceWireChannel&) = delete;

  rtems_status_code open();
  rtems_status_code close();
  rtems_status_code read(rtems_libio_rw_args_t& args);
  rtems_status_code write(rtems_libio_rw_args_t& args);
  rtems_status_code control(rtems_libio_ioctl_args_t& args);

  // The controller's interrupt handler: runs as an event, outside any task.
  void interrupt();

 private:
  rtems_status_code start(std::uint32_t timeout_ticks);
  rtems_status_code wait(rtems_id semaphore, std::uint32_t& waiters, rtems_interval timeout);
  // Releases `semaphore` once for each of its `waiters` without passing the
  // processor, and counts them off.
  void wake(rtems_id semaphore, std::uint32_t& waiters);
  // Stopping and closing: every waiting task runs again and finds the device stopped.
  void wake_all_waiters();
  spw_config configuration() const;

  LinkController& controller_;
  Semaphores& semaphores_;
  Executive& executive_;
  const EventScheduler& events_;
  rtems_id transmit_wait_;  // a task waits for a sent packet, a free descriptor or Run
  rtems_id receive_wait_;   // a task waits for a received packet
  // Tasks blocked on each semaphore that no release has yet been counted for.
  std::uint32_t transmit_waiters_ = 0;
  std::uint32_t receive_waiters_ = 0;
  bool open_ = false;
  bool started_ = false;
  bool tx_blocking_ = false;
  bool rx_blocking_ = false;
  // Bytes of the oldest received packet already consumed, its address byte included.
  std::size_t read_offset_ = 0;
};

}  // namespace board
