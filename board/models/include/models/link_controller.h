// A model of one SpaceWire link controller on the board's bus: the link
// interface (the link state machine with its timers, NULL and flow-control
// token exchange, credit, disconnect detection) and the DMA engine behind it (a
// transmit and a receive ring of descriptors, node address match, the receive
// length limit, the statistics counters). Its transmitter drives a cable end;
// tokens from the far end arrive through LinkPort.
//
// All timing is in board time on the board's event scheduler. Packets move in
// bursts bounded by the credit the far end has granted, each burst one event
// whose time follows from the link's bit rate: 10 bits a data character, 4 an
// end marker. Work done in an event callback takes its time from the event;
// register writes from a driver take the board clock's present.
//
// The controller's interrupt is an event of its own, scheduled when a transmit
// descriptor completes, a received packet has been written back, or the link
// enters or leaves Run; the handler runs after the model's state is complete.
#pragma once

#include <bsp/spacewire.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "models/cable.h"
#include "models/link_state.h"
#include "time/board_clock.h"
#include "time/event_scheduler.h"

namespace board {

// A packet that the receive DMA has written to memory, address byte first.
struct ReceivedPacket {
  std::vector<std::uint8_t> data;  // at most the receive limit
  bool truncated = false;          // longer than the limit: the rest was dropped
  bool eep = false;                // ended by an error end of packet
};

class LinkController final : public LinkPort {
 public:
  static constexpr std::size_t kTransmitDescriptors = 64;
  static constexpr std::size_t kReceiveDescriptors = 128;

  // Transmit tickets number the packets queued since power-on, from 0; a reset
  // does not restart them, so a ticket from before it still finds its result.
  using Ticket = std::uint64_t;
  enum class TransmitResult { pending, sent, aborted };

  LinkController(EventScheduler& events, BoardClock& clock);
  ~LinkController() override;
  LinkController(const LinkController&) = delete;
  LinkController& operator=(const LinkController&) = delete;

  // ---- the cable -------------------------------------------------------------
  // The end that the transmitter drives; null leaves the controller unconnected.
  void attach(CableEnd* end) { cable_ = end; }
  void receive(const LinkToken& token, BoardTime when) override;
  void line_error(BoardTime when) override;

  // ---- interrupt ---------------------------------------------------------------
  void set_interrupt_handler(std::function<void()> handler) {
    interrupt_handler_ = std::move(handler);
  }

  // ---- registers ---------------------------------------------------------------
  // The controller's reset: registers to their reset values, link to Error-reset,
  // DMA off, both rings empty (queued packets are aborted), counters 0.
  void reset();
  void set_link_start(bool on);
  void set_link_disabled(bool on);
  bool link_start() const { return link_start_; }
  bool link_disabled() const { return link_disabled_; }
  LinkState link_state() const { return state_; }

  void set_node_address(std::uint8_t address) { node_address_ = address; }
  std::uint8_t node_address() const { return node_address_; }
  // Bits set in the mask are compared with the node address; reset value 255.
  void set_node_mask(std::uint8_t mask) { node_mask_ = mask; }
  std::uint8_t node_mask() const { return node_mask_; }
  // Promiscuous: every packet is received, whatever its address.
  void set_promiscuous(bool on) { promiscuous_ = on; }
  bool promiscuous() const { return promiscuous_; }
  // Bytes of a packet, address included, that the receive DMA writes.
  void set_receive_limit(std::uint32_t bytes) { receive_limit_ = bytes; }
  std::uint32_t receive_limit() const { return receive_limit_; }
  // The transmit clock divisor in Run (the start-up rate is fixed).
  void set_run_divisor(std::uint32_t divisor) { run_divisor_ = divisor; }
  std::uint32_t run_divisor() const { return run_divisor_; }
  std::uint32_t timer_register() const;
  std::uint32_t disconnect_register() const;

  const spw_stats& stats() const { return stats_; }

  // ---- DMA ---------------------------------------------------------------------
  // Transmission and reception together. With DMA off the transmitter still
  // finishes a packet it has begun, and received characters wait in the
  // receive buffer, which then grants no further credit.
  void set_dma_enabled(bool on);
  bool dma_enabled() const { return dma_enabled_; }

  bool transmit_queue_full() const { return tx_queued_ - tx_completed_ == kTransmitDescriptors; }
  // Queues one packet (first byte the destination address); the queue must not be full.
  Ticket queue_packet(std::span<const std::uint8_t> packet);
  // What became of a queued packet. A result is kept until its descriptor is
  // used again, 64 packets later.
  TransmitResult transmit_result(Ticket ticket) const;

  // The oldest received packet that the DMA has written back, or null.
  const ReceivedPacket* received() const;
  // Gives that packet's descriptor back to the DMA.
  void release_received();

 private:
  struct TransmitSlot {
    std::vector<std::uint8_t> data;
    Ticket ticket = 0;
    TransmitResult result = TransmitResult::pending;
  };
  // Receive buffer entries: a data byte, or one of the end markers.
  using BufferEntry = std::uint16_t;
  static constexpr BufferEntry kEop = 0x100;
  static constexpr BufferEntry kEep = 0x101;
  static constexpr std::size_t kReceiveBufferSize = 64;

  BoardTime present() const;
  void reset_at(BoardTime now);
  void raise_interrupt(BoardTime now);
  void transmit(const LinkToken& token, BoardTime now);
  // A credit error: counted, the far end told, the link down.
  void credit_error(BoardTime now);
  void cancel(EventScheduler::EventId& id);
  // Cancels every event in `ids` and empties it.
  void cancel_all(std::deque<EventScheduler::EventId>& ids);

  // Link state machine (link_controller.cpp).
  bool link_enabled() const { return link_start_ && !link_disabled_; }
  void enter_error_reset(BoardTime now);
  void enter_error_wait(BoardTime now);
  void enter_ready(BoardTime now);
  void enter_started(BoardTime now);
  void enter_connecting(BoardTime now);
  void enter_run(BoardTime now);
  void detect_disconnect(BoardTime now);
  BoardTime bit_time() const;
  void send_control(const LinkToken& token, std::int64_t bits, BoardTime now);
  void grant_credit(BoardTime now, bool at_once);
  void receive_data(const LinkToken& token, BoardTime now);

  // Transmit DMA (link_controller_dma.cpp).
  void pump_transmitter(BoardTime now);
  void finish_burst(BoardTime now);
  void stop_transmitter(BoardTime now);
  void complete_transmit(TransmitResult result, BoardTime now);
  // Receive DMA (link_controller_dma.cpp).
  void buffer_received(BufferEntry entry, BoardTime now);
  bool dma_take(BufferEntry entry, BoardTime now);
  void dma_take_run(std::span<const std::uint8_t> bytes);
  void drain_receive_buffer(BoardTime now);
  void write_back(BoardTime now);

  EventScheduler& events_;
  BoardClock& clock_;
  CableEnd* cable_ = nullptr;
  std::function<void()> interrupt_handler_;
  EventScheduler::EventId interrupt_event_ = 0;  // the interrupt raised and not yet handled

  // Registers.
  bool link_start_ = false;
  bool link_disabled_ = false;
  std::uint8_t node_address_ = 254;
  std::uint8_t node_mask_ = 255;
  bool promiscuous_ = false;
  std::uint32_t receive_limit_ = 1024;
  std::uint32_t run_divisor_ = 0;
  bool dma_enabled_ = false;
  spw_stats stats_{};

  // Link interface.
  LinkState state_ = LinkState::error_reset;
  EventScheduler::EventId state_timer_ = 0;
  EventScheduler::EventId disconnect_event_ = 0;
  std::deque<EventScheduler::EventId> control_events_;  // NULL and FCT tokens on their way
  BoardTime control_line_free_ = 0;                     // when the last control token has left
  bool driving_ = false;                                // the transmitter drives the line
  bool far_driving_ = false;                            // the far transmitter drives it
  bool got_bit_ = false;
  bool got_null_ = false;
  std::uint32_t tx_credit_ = 0;       // characters the far end will still take
  std::uint32_t rx_outstanding_ = 0;  // characters granted to the far end, not yet received
  bool rx_link_in_packet_ = false;    // the last character received was not an end marker

  // Transmit DMA.
  std::array<TransmitSlot, kTransmitDescriptors> tx_ring_;
  Ticket tx_queued_ = 0;       // tickets below this have been queued
  Ticket tx_completed_ = 0;    // tickets below this are sent or aborted
  std::size_t tx_offset_ = 0;  // bytes of the oldest packet already on the wire
  EventScheduler::EventId burst_event_ = 0;
  BoardTime burst_start_ = 0;
  BoardTime burst_bit_time_ = 0;
  std::size_t burst_data_ = 0;  // data characters in the burst
  bool burst_end_ = false;      // the burst ends with the packet's EOP

  // Receive buffer and DMA.
  std::array<BufferEntry, kReceiveBufferSize> buffer_{};
  std::size_t buffer_head_ = 0;
  std::size_t buffer_count_ = 0;
  std::array<ReceivedPacket, kReceiveDescriptors> rx_ring_;
  std::uint64_t rx_filled_ = 0;    // descriptors whose packet has ended
  std::uint64_t rx_complete_ = 0;  // of those, written back
  std::uint64_t rx_released_ = 0;  // of those, given back by the host
  bool rx_in_packet_ = false;      // the DMA is inside a packet
  bool rx_discarding_ = false;     // ... that it drops (another node's)
  std::deque<EventScheduler::EventId> writeback_events_;
};

}  // namespace board
