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

#include "models/link_controller.h"

namespace board {

class SpaceWireChannel final {
 public:
  // The largest packet that one write sends.
  static constexpr std::uint32_t kMaximumWrite = 1024;

  SpaceWireChannel(LinkController& controller, rtems_id transmit_wait, rtems_id receive_wait);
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
  rtems_status_code wait(rtems_id semaphore, bool& waiting, rtems_interval timeout);
  spw_config configuration() const;

  LinkController& controller_;
  rtems_id transmit_wait_;  // a task waits for a sent packet, a free descriptor or Run
  rtems_id receive_wait_;   // a task waits for a received packet
  bool transmit_waiting_ = false;
  bool receive_waiting_ = false;
  bool open_ = false;
  bool started_ = false;
  bool tx_blocking_ = false;
  bool rx_blocking_ = false;
  // Bytes of the oldest received packet already consumed, its address byte included.
  std::size_t read_offset_ = 0;
};

}  // namespace board
