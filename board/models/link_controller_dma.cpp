// The link controller's DMA engine: the transmit ring, whose packets leave in
// bursts bounded by credit, and the receive side, where characters pass through
// the 56-character receive buffer into the descriptors of the receive ring,
// with node address match, the length limit and the counters.
#include <algorithm>

#include "host/host_check.h"
#include "models/link_controller.h"
#include "models/link_timing.h"

namespace board {

using namespace link_timing;

void LinkController::set_dma_enabled(bool on) {
  dma_enabled_ = on;
  const BoardTime now = present();
  if (on) {
    drain_receive_buffer(now);
    grant_credit(now, false);
    pump_transmitter(now);
  }
}

// ---- transmit -------------------------------------------------------------------------

LinkController::Ticket LinkController::queue_packet(std::span<const std::uint8_t> packet) {
  BOARD_HOST_CHECK(!transmit_queue_full());
  TransmitSlot& slot = tx_ring_[tx_queued_ % kTransmitDescriptors];
  slot.data.assign(packet.begin(), packet.end());
  slot.ticket = tx_queued_;
  slot.result = TransmitResult::pending;
  const Ticket ticket = tx_queued_++;
  pump_transmitter(present());
  return ticket;
}

LinkController::TransmitResult LinkController::transmit_result(Ticket ticket) const {
  if (ticket >= tx_completed_) {
    return TransmitResult::pending;
  }
  const TransmitSlot& slot = tx_ring_[ticket % kTransmitDescriptors];
  return slot.ticket == ticket ? slot.result : TransmitResult::sent;
}

void LinkController::complete_transmit(TransmitResult result, BoardTime now) {
  TransmitSlot& slot = tx_ring_[tx_completed_ % kTransmitDescriptors];
  slot.result = result;
  if (result == TransmitResult::sent) {
    ++stats_.packets_sent;
  }
  ++tx_completed_;
  tx_offset_ = 0;
  raise_interrupt(now);
}

// Starts the next burst of the oldest packet when the link runs, nothing is on
// the way and the far end has granted credit. A packet already begun goes on
// even with DMA off.
void LinkController::pump_transmitter(BoardTime now) {
  if (state_ != LinkState::run || burst_event_ != 0 || tx_completed_ == tx_queued_ ||
      tx_credit_ == 0 || (!dma_enabled_ && tx_offset_ == 0)) {
    return;
  }
  const TransmitSlot& slot = tx_ring_[tx_completed_ % kTransmitDescriptors];
  const std::size_t remaining = slot.data.size() - tx_offset_;
  const std::size_t characters = std::min<std::size_t>(tx_credit_, remaining + 1);
  burst_data_ = std::min(characters, remaining);
  burst_end_ = characters > remaining;
  burst_bit_time_ = link_timing::bit_time(run_divisor_);
  // Data follows the NULLs and flow-control tokens already on their way.
  burst_start_ = std::max(now, control_line_free_);
  tx_credit_ -= static_cast<std::uint32_t>(characters);
  const std::int64_t bits = static_cast<std::int64_t>(burst_data_) * kDataCharacterBits +
                            (burst_end_ ? kEndMarkerBits : 0);
  burst_event_ = events_.schedule_at(burst_start_ + bits * burst_bit_time_,
                                     [this] { finish_burst(events_.event_time()); });
}

// The burst's last character has left: the far end has it now. The packet's
// descriptor completes as its EOP leaves, before the far end has written it back.
void LinkController::finish_burst(BoardTime now) {
  burst_event_ = 0;
  const TransmitSlot& slot = tx_ring_[tx_completed_ % kTransmitDescriptors];
  // The slot's bytes stay put until a later queue_packet reuses it, which no
  // driver can do before this event has returned.
  const std::span<const std::uint8_t> data(slot.data.data() + tx_offset_, burst_data_);
  const PacketEnd end = burst_end_ ? PacketEnd::eop : PacketEnd::none;
  tx_offset_ += burst_data_;
  if (burst_end_) {
    complete_transmit(TransmitResult::sent, now);
  }
  transmit(LinkToken::characters(data, end), now);
  pump_transmitter(now);
}

// The link goes down: the characters of the burst that have left reach the far
// end, the packet they belong to is lost, and the line falls silent.
void LinkController::stop_transmitter(BoardTime now) {
  if (burst_event_ != 0) {
    cancel(burst_event_);
    const BoardTime elapsed = std::max<BoardTime>(0, now - burst_start_);
    const auto sent = std::min<std::size_t>(
        burst_data_, static_cast<std::size_t>(elapsed / (kDataCharacterBits * burst_bit_time_)));
    if (sent > 0) {
      const TransmitSlot& slot = tx_ring_[tx_completed_ % kTransmitDescriptors];
      tx_offset_ += sent;
      transmit(LinkToken::characters(
                   std::span<const std::uint8_t>(slot.data.data() + tx_offset_ - sent, sent),
                   PacketEnd::none),
               now);
    }
  }
  if (tx_offset_ > 0) {
    ++stats_.tx_link_err;
    complete_transmit(TransmitResult::aborted, now);
  }
  if (driving_) {
    driving_ = false;
    transmit(LinkToken::silence(), now);
  }
}

// ---- receive ---------------------------------------------------------------------------

const ReceivedPacket* LinkController::received() const {
  return rx_complete_ > rx_released_ ? &rx_ring_[rx_released_ % kReceiveDescriptors] : nullptr;
}

void LinkController::release_received() {
  BOARD_HOST_CHECK(rx_complete_ > rx_released_);
  ++rx_released_;
  const BoardTime now = present();
  drain_receive_buffer(now);
  grant_credit(now, false);
}

// A character off the link: straight to the DMA when nothing waits before it,
// else into the receive buffer, which credit keeps from overflowing.
void LinkController::buffer_received(BufferEntry entry, BoardTime now) {
  if (buffer_count_ == 0 && dma_take(entry, now)) {
    return;
  }
  BOARD_HOST_CHECK(buffer_count_ < kReceiveBufferSize);
  buffer_[(buffer_head_ + buffer_count_) % kReceiveBufferSize] = entry;
  ++buffer_count_;
}

void LinkController::drain_receive_buffer(BoardTime now) {
  while (buffer_count_ > 0 && dma_take(buffer_[buffer_head_], now)) {
    buffer_head_ = (buffer_head_ + 1) % kReceiveBufferSize;
    --buffer_count_;
  }
}

// The DMA takes one character, or leaves it waiting when reception is off or a
// packet for this node finds no free descriptor.
bool LinkController::dma_take(BufferEntry entry, BoardTime now) {
  if (!dma_enabled_) {
    return false;
  }
  ReceivedPacket& packet = rx_ring_[rx_filled_ % kReceiveDescriptors];
  if (entry < kEop) {
    const auto byte = static_cast<std::uint8_t>(entry);
    if (!rx_in_packet_) {
      // The first character is the destination address.
      if (!promiscuous_ && ((byte ^ node_address_) & node_mask_) != 0) {
        ++stats_.invalid_address;
        rx_in_packet_ = rx_discarding_ = true;
        return true;
      }
      if (rx_filled_ - rx_released_ == kReceiveDescriptors) {
        return false;
      }
      packet.data.clear();
      packet.truncated = packet.eep = false;
      rx_in_packet_ = true;
      rx_discarding_ = false;
    } else if (rx_discarding_) {
      return true;
    }
    if (packet.data.size() < receive_limit_) {
      packet.data.push_back(byte);
    } else {
      packet.truncated = true;
    }
    return true;
  }
  if (!rx_in_packet_) {
    ++stats_.early_ep;  // an end marker with no packet before it
    return true;
  }
  rx_in_packet_ = false;
  if (rx_discarding_) {
    rx_discarding_ = false;
    return true;
  }
  packet.eep = entry == kEep;
  if (packet.eep) {
    ++stats_.rx_eep_err;
  }
  if (packet.truncated) {
    ++stats_.rx_truncated;
  }
  ++rx_filled_;
  writeback_events_.push_back(events_.schedule_at(now + kReceiveWritebackTime,
                                                  [this] { write_back(events_.event_time()); }));
  return true;
}

// Data bytes inside a packet that the DMA is taking: all of them at once, as
// dma_take would one by one.
void LinkController::dma_take_run(std::span<const std::uint8_t> bytes) {
  if (rx_discarding_) {
    return;
  }
  ReceivedPacket& packet = rx_ring_[rx_filled_ % kReceiveDescriptors];
  const std::size_t room =
      packet.data.size() < receive_limit_ ? receive_limit_ - packet.data.size() : 0;
  const std::size_t taken = std::min(room, bytes.size());
  packet.data.insert(packet.data.end(), bytes.begin(), bytes.begin() + static_cast<long>(taken));
  if (taken < bytes.size()) {
    packet.truncated = true;
  }
}

void LinkController::write_back(BoardTime now) {
  writeback_events_.pop_front();
  ++rx_complete_;
  ++stats_.packets_received;
  raise_interrupt(now);
}

}  // namespace board
