// One link controller's device in the link driver (see spacewire_channel.h).
// Failures are driver statuses that the file layer turns into errno: a value out
// of range RTEMS_INVALID_NUMBER, a write length out of range RTEMS_INVALID_SIZE,
// a null record RTEMS_INVALID_ADDRESS, a request that the device's state does not
// allow (or an unknown one) RTEMS_NOT_DEFINED, all EINVAL; START without Run
// RTEMS_TIMEOUT (ETIMEDOUT); a second open or a wait refused RTEMS_RESOURCE_IN_USE
// (EBUSY).
#include "drivers/spacewire_channel.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "executive/executive.h"
#include "executive/semaphores.h"
#include "host/host_check.h"
#include "models/link_state.h"
#include "time/event_scheduler.h"

namespace board {

namespace {

// The controller's capabilities as the driver reports them: no RMAP target and
// so no RMAP CRC logic; the receive DMA writes any byte address.
constexpr std::uint32_t kHasRmap = 0;
constexpr std::uint32_t kHasRmapCrc = 0;
constexpr std::uint32_t kHasUnalignedReceive = 1;

}  // namespace

SpaceWireChannel::SpaceWireChannel(LinkController& controller, const DriverServices& services,
                                   rtems_id transmit_wait, rtems_id receive_wait)
    : controller_(controller),
      semaphores_(*services.semaphores),
      executive_(*services.executive),
      events_(*services.events),
      transmit_wait_(transmit_wait),
      receive_wait_(receive_wait) {}

rtems_status_code SpaceWireChannel::open() {
  if (open_) {
    return RTEMS_RESOURCE_IN_USE;
  }
  controller_.reset();
  controller_.set_link_start(true);
  open_ = true;
  started_ = false;
  tx_blocking_ = rx_blocking_ = false;
  read_offset_ = 0;
  return RTEMS_SUCCESSFUL;
}

// Closing stops transmission and reception; the link stays as it is.
rtems_status_code SpaceWireChannel::close() {
  controller_.set_dma_enabled(false);
  started_ = false;
  open_ = false;
  wake_all_waiters();
  return RTEMS_SUCCESSFUL;
}

spw_config SpaceWireChannel::configuration() const {
  spw_config config{};
  config.nodeaddr = controller_.node_address();
  config.destkey = 0;
  config.clkdiv = controller_.run_divisor();
  config.rxmaxlen = controller_.receive_limit();
  config.timer = controller_.timer_register();
  config.disconnect = controller_.disconnect_register();
  config.promiscuous = controller_.promiscuous() ? 1 : 0;
  config.linkdisabled = controller_.link_disabled() ? 1 : 0;
  config.linkstart = controller_.link_start() ? 1 : 0;
  config.tx_blocking = tx_blocking_ ? 1 : 0;
  config.rx_blocking = rx_blocking_ ? 1 : 0;
  config.is_rmap = kHasRmap;
  config.is_rxunaligned = kHasUnalignedReceive;
  config.is_rmapcrc = kHasRmapCrc;
  config.nodemask = controller_.node_mask();
  return config;
}

// Blocks the calling task on `semaphore` until the interrupt handler releases it
// or `timeout` ticks pass (0: no limit). The caller tests its condition again.
// Each waiter is counted, so that one interrupt wakes every task waiting.
rtems_status_code SpaceWireChannel::wait(rtems_id semaphore, std::uint32_t& waiters,
                                         rtems_interval timeout) {
  ++waiters;
  const rtems_status_code status = rtems_semaphore_obtain(semaphore, RTEMS_WAIT, timeout);
  // A releaser counted off the task it woke; one that timed out counts itself
  // off, unless a release came for it too late (that unit is then left on the
  // semaphore and only makes a later wait return early to test again).
  if (status != RTEMS_SUCCESSFUL && waiters > 0) {
    --waiters;
  }
  return status;
}

void SpaceWireChannel::wake(rtems_id semaphore, std::uint32_t& waiters) {
  for (; waiters > 0; --waiters) {
    BOARD_HOST_CHECK(semaphores_.release_from_interrupt(semaphore) == RTEMS_SUCCESSFUL);
  }
}

void SpaceWireChannel::wake_all_waiters() {
  wake(transmit_wait_, transmit_waiters_);
  wake(receive_wait_, receive_waiters_);
  executive_.preempt_if_needed();
}

// Runs inside the board's event loop: the tasks it wakes are dispatched when
// the kernel entry or idle step that ran the event has finished.
void SpaceWireChannel::interrupt() {
  wake(transmit_wait_, transmit_waiters_);
  if (controller_.received() != nullptr) {
    wake(receive_wait_, receive_waiters_);
  }
}

rtems_status_code SpaceWireChannel::start(std::uint32_t timeout_ticks) {
  if (started_) {
    return RTEMS_NOT_DEFINED;
  }
  if (controller_.link_state() != LinkState::run) {
    if (timeout_ticks == 0) {
      return RTEMS_TIMEOUT;
    }
    const std::uint64_t deadline = events_.ticks() + timeout_ticks;
    while (controller_.link_state() != LinkState::run) {
      const std::uint64_t now = events_.ticks();
      if (now >= deadline) {
        return RTEMS_TIMEOUT;
      }
      wait(transmit_wait_, transmit_waiters_, static_cast<rtems_interval>(deadline - now));
      if (!open_) {
        return RTEMS_NOT_DEFINED;  // closed meanwhile by another task
      }
    }
  }
  controller_.set_dma_enabled(true);
  started_ = true;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code SpaceWireChannel::control(rtems_libio_ioctl_args_t& args) {
  // A setter's integer comes in place of the pointer: its low 32 bits.
  const auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(args.buffer));
  switch (args.command) {
    case SPACEWIRE_IOCTRL_SET_NODEADDR:
      if (value > 255) {
        return RTEMS_INVALID_NUMBER;
      }
      controller_.set_node_address(static_cast<std::uint8_t>(value));
      break;
    case SPACEWIRE_IOCTRL_SET_RXBLOCK:
      if (value > 1) {
        return RTEMS_INVALID_NUMBER;
      }
      rx_blocking_ = value == 1;
      break;
    case SPACEWIRE_IOCTRL_SET_CLKDIV:
      if (value > 255) {
        return RTEMS_INVALID_NUMBER;
      }
      controller_.set_run_divisor(value);
      break;
    case SPACEWIRE_IOCTRL_SET_TXBLOCK:
      if (value > 1) {
        return RTEMS_INVALID_NUMBER;
      }
      tx_blocking_ = value == 1;
      break;
    case SPACEWIRE_IOCTRL_GET_LINK_STATUS:
      if (args.buffer == nullptr) {
        return RTEMS_INVALID_ADDRESS;
      }
      *static_cast<std::uint32_t*>(args.buffer) =
          static_cast<std::uint32_t>(controller_.link_state());
      break;
    case SPACEWIRE_IOCTRL_GET_CONFIG: {
      if (args.buffer == nullptr) {
        return RTEMS_INVALID_ADDRESS;
      }
      const spw_config config = configuration();
      std::memcpy(args.buffer, &config, sizeof config);
      break;
    }
    case SPACEWIRE_IOCTRL_START: {
      const rtems_status_code status = start(value);
      if (status != RTEMS_SUCCESSFUL) {
        return status;
      }
      break;
    }
    case SPACEWIRE_IOCTRL_STOP:
      if (!started_) {
        return RTEMS_NOT_DEFINED;
      }
      controller_.set_dma_enabled(false);
      started_ = false;
      wake_all_waiters();
      break;
    default:
      return RTEMS_NOT_DEFINED;
  }
  args.ioctl_return = 0;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code SpaceWireChannel::write(rtems_libio_rw_args_t& args) {
  if (!started_) {
    return RTEMS_NOT_DEFINED;
  }
  if (args.count < 1 || args.count > kMaximumWrite) {
    return RTEMS_INVALID_SIZE;
  }
  while (controller_.transmit_queue_full()) {
    if (!tx_blocking_) {
      return RTEMS_RESOURCE_IN_USE;
    }
    wait(transmit_wait_, transmit_waiters_, RTEMS_NO_TIMEOUT);
    if (!started_) {
      return RTEMS_NOT_DEFINED;
    }
  }
  const LinkController::Ticket ticket = controller_.queue_packet(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(args.buffer), args.count));
  if (tx_blocking_) {
    LinkController::TransmitResult result;
    while ((result = controller_.transmit_result(ticket)) ==
           LinkController::TransmitResult::pending) {
      wait(transmit_wait_, transmit_waiters_, RTEMS_NO_TIMEOUT);
    }
    // The link went down while the packet was on the wire.
    if (result == LinkController::TransmitResult::aborted) {
      return RTEMS_IO_ERROR;
    }
  }
  args.bytes_moved = args.count;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code SpaceWireChannel::read(rtems_libio_rw_args_t& args) {
  if (!started_) {
    return RTEMS_NOT_DEFINED;
  }
  args.bytes_moved = 0;
  if (args.count == 0) {
    return RTEMS_SUCCESSFUL;
  }
  for (;;) {
    if (const ReceivedPacket* packet = controller_.received()) {
      // The destination address is not delivered.
      read_offset_ = std::max<std::size_t>(read_offset_, 1);
      const std::size_t left = packet->data.size() - std::min(read_offset_, packet->data.size());
      const std::size_t count = std::min(args.count, left);
      if (count > 0) {
        std::memcpy(args.buffer, packet->data.data() + read_offset_, count);
      }
      read_offset_ += count;
      if (read_offset_ >= packet->data.size()) {
        controller_.release_received();
        read_offset_ = 0;
      }
      if (count > 0) {
        args.bytes_moved = count;
        return RTEMS_SUCCESSFUL;
      }
      continue;  // a packet of its address alone delivers nothing
    }
    if (!rx_blocking_) {
      return RTEMS_RESOURCE_IN_USE;
    }
    wait(receive_wait_, receive_waiters_, RTEMS_NO_TIMEOUT);
    if (!started_) {
      return RTEMS_NOT_DEFINED;
    }
  }
}

}  // namespace board
