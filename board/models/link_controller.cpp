// The link controller's reset, registers and link interface: the link state
// machine (Error-reset, Error-wait, Ready, Started, Connecting, Run), the NULL and
// flow-control tokens it exchanges, credit and disconnect detection. The DMA
// engine is in link_controller_dma.cpp.
#include "models/link_controller.h"

#include <algorithm>

#include "models/link_timing.h"

namespace board {

using namespace link_timing;

LinkController::LinkController(EventScheduler& events, BoardClock& clock)
    : events_(events), clock_(clock) {
  // Power-on: the link state machine starts in Error-reset like after any reset.
  reset_at(present());
}

LinkController::~LinkController() {
  cancel(state_timer_);
  cancel(disconnect_event_);
  cancel(burst_event_);
  cancel(interrupt_event_);
  cancel_all(control_events_);
  cancel_all(writeback_events_);
}

BoardTime LinkController::present() const { return std::max(clock_.now(), events_.event_time()); }

void LinkController::cancel(EventScheduler::EventId& id) {
  if (id != 0) {
    events_.cancel(id);
    id = 0;
  }
}

void LinkController::cancel_all(std::deque<EventScheduler::EventId>& ids) {
  for (EventScheduler::EventId id : ids) {
    events_.cancel(id);
  }
  ids.clear();
}

void LinkController::transmit(const LinkToken& token, BoardTime now) {
  if (cable_ != nullptr) {
    cable_->transmit(token, now);
  }
}

void LinkController::raise_interrupt(BoardTime now) {
  if (interrupt_event_ != 0) {
    return;
  }
  interrupt_event_ = events_.schedule_at(now, [this] {
    interrupt_event_ = 0;
    if (interrupt_handler_) {
      interrupt_handler_();
    }
  });
}

std::uint32_t LinkController::timer_register() const { return kTimerCycles; }
std::uint32_t LinkController::disconnect_register() const { return kDisconnectCycles; }

void LinkController::reset() { reset_at(present()); }

void LinkController::reset_at(BoardTime now) {
  link_start_ = false;
  link_disabled_ = false;
  node_address_ = 254;
  node_mask_ = 255;
  promiscuous_ = false;
  receive_limit_ = 1024;
  run_divisor_ = kStartupDivisor;
  dma_enabled_ = false;
  // The link goes down first, so that the far end sees the line fall silent.
  enter_error_reset(now);
  // Packets still queued are dropped with their descriptors.
  // Tickets go on counting, so that a writer still waiting for one of these
  // finds it aborted.
  while (tx_completed_ != tx_queued_) {
    complete_transmit(TransmitResult::aborted, now);
  }
  cancel_all(writeback_events_);
  rx_filled_ = rx_complete_ = rx_released_ = 0;
  rx_in_packet_ = rx_discarding_ = false;
  buffer_head_ = buffer_count_ = 0;
  rx_link_in_packet_ = false;
  stats_ = spw_stats{};
  raise_interrupt(now);
}

void LinkController::set_link_start(bool on) {
  link_start_ = on;
  if (state_ == LinkState::ready && link_enabled()) {
    enter_started(present());
  }
}

void LinkController::set_link_disabled(bool on) {
  link_disabled_ = on;
  const BoardTime now = present();
  if (on && (state_ == LinkState::started || state_ == LinkState::connecting ||
             state_ == LinkState::run)) {
    enter_error_reset(now);
  } else if (state_ == LinkState::ready && link_enabled()) {
    enter_started(now);
  }
}

// ---- the link state machine ---------------------------------------------------------

BoardTime LinkController::bit_time() const {
  return link_timing::bit_time(state_ == LinkState::run ? run_divisor_ : kStartupDivisor);
}

void LinkController::enter_error_reset(BoardTime now) {
  const bool was_run = state_ == LinkState::run;
  state_ = LinkState::error_reset;
  cancel(state_timer_);
  cancel(disconnect_event_);
  cancel_all(control_events_);
  stop_transmitter(now);
  got_bit_ = got_null_ = false;
  tx_credit_ = rx_outstanding_ = 0;
  // A packet cut off by the link error ends in an error end of packet.
  if (rx_link_in_packet_) {
    rx_link_in_packet_ = false;
    buffer_received(kEep, now);
    drain_receive_buffer(now);
  }
  state_timer_ = events_.schedule_at(now + kResetTime, [this] {
    state_timer_ = 0;
    enter_error_wait(events_.event_time());
  });
  if (was_run) {
    raise_interrupt(now);
  }
}

void LinkController::enter_error_wait(BoardTime now) {
  state_ = LinkState::error_wait;
  // The receiver is enabled: a far end that is sending gives its NULLs at once.
  if (far_driving_) {
    got_bit_ = got_null_ = true;
  }
  state_timer_ = events_.schedule_at(now + kWaitTime, [this] {
    state_timer_ = 0;
    enter_ready(events_.event_time());
  });
}

void LinkController::enter_ready(BoardTime now) {
  state_ = LinkState::ready;
  if (link_enabled()) {
    enter_started(now);
  }
}

void LinkController::enter_started(BoardTime now) {
  state_ = LinkState::started;
  driving_ = true;
  send_control(LinkToken::nulls(), kNullBits, now);
  state_timer_ = events_.schedule_at(now + kWaitTime, [this] {
    state_timer_ = 0;
    enter_error_reset(events_.event_time());
  });
  if (got_null_) {
    enter_connecting(now);
  }
}

void LinkController::enter_connecting(BoardTime now) {
  state_ = LinkState::connecting;
  cancel(state_timer_);
  state_timer_ = events_.schedule_at(now + kWaitTime, [this] {
    state_timer_ = 0;
    enter_error_reset(events_.event_time());
  });
  grant_credit(now, false);
}

void LinkController::enter_run(BoardTime now) {
  state_ = LinkState::run;
  cancel(state_timer_);
  raise_interrupt(now);
  pump_transmitter(now);
}

void LinkController::detect_disconnect(BoardTime now) {
  disconnect_event_ = 0;
  ++stats_.disconnect_err;
  enter_error_reset(now);
}

// A control token goes out after those before it, at the line's present rate.
void LinkController::send_control(const LinkToken& token, std::int64_t bits, BoardTime now) {
  const BoardTime arrival = std::max(now, control_line_free_) + bits * bit_time();
  control_line_free_ = arrival;
  control_events_.push_back(events_.schedule_at(arrival, [this, token] {
    control_events_.pop_front();
    transmit(token, events_.event_time());
  }));
}

// Grants the far end credit for the room in the receive buffer, in whole
// flow-control tokens. Credit for characters that the DMA took while a burst
// arrived goes back at once: on the wire those tokens overlap the burst.
void LinkController::grant_credit(BoardTime now, bool at_once) {
  if (state_ != LinkState::connecting && state_ != LinkState::run) {
    return;
  }
  const std::int64_t room = static_cast<std::int64_t>(kMaximumCredit) -
                            static_cast<std::int64_t>(buffer_count_) - rx_outstanding_;
  if (room < static_cast<std::int64_t>(kCharactersPerFct)) {
    return;
  }
  const auto tokens = static_cast<std::uint32_t>(room / kCharactersPerFct);
  rx_outstanding_ += tokens * kCharactersPerFct;
  const LinkToken fct = LinkToken::fcts(tokens);
  if (at_once) {
    transmit(fct, now);
  } else {
    send_control(fct, tokens * kFctBits, now);
  }
}

void LinkController::receive(const LinkToken& token, BoardTime now) {
  switch (token.kind) {
    case LinkTokenKind::silence:
      far_driving_ = false;
      if (state_ != LinkState::error_reset && got_bit_ && disconnect_event_ == 0) {
        disconnect_event_ = events_.schedule_at(
            now + kDisconnectTime, [this] { detect_disconnect(events_.event_time()); });
      }
      return;
    case LinkTokenKind::nulls:
      far_driving_ = true;
      cancel(disconnect_event_);
      if (state_ == LinkState::error_reset) {
        return;
      }
      got_bit_ = got_null_ = true;
      if (state_ == LinkState::started) {
        enter_connecting(now);
      }
      return;
    case LinkTokenKind::fct:
      far_driving_ = true;
      if (state_ == LinkState::error_reset) {
        return;
      }
      if (state_ != LinkState::connecting && state_ != LinkState::run) {
        enter_error_reset(now);  // a flow-control token before the link is connecting
        return;
      }
      tx_credit_ += token.count * kCharactersPerFct;
      if (tx_credit_ > kMaximumCredit) {
        credit_error(now);
        return;
      }
      if (state_ == LinkState::connecting) {
        enter_run(now);
      } else {
        pump_transmitter(now);
      }
      return;
    case LinkTokenKind::data:
      far_driving_ = true;
      if (state_ == LinkState::error_reset) {
        return;
      }
      if (state_ != LinkState::run) {
        enter_error_reset(now);  // data characters before the link runs
        return;
      }
      receive_data(token, now);
      return;
  }
}

void LinkController::credit_error(BoardTime now) {
  ++stats_.credit_err;
  enter_error_reset(now);
  if (cable_ != nullptr) {
    cable_->far_end_error();
  }
}

void LinkController::line_error(BoardTime now) {
  ++stats_.parity_err;
  if (state_ != LinkState::error_reset) {
    enter_error_reset(now);
  }
}

void LinkController::receive_data(const LinkToken& token, BoardTime now) {
  const std::size_t characters = token.data.size() + (token.end != PacketEnd::none ? 1 : 0);
  if (characters > rx_outstanding_) {
    credit_error(now);  // more than the far end was granted
    return;
  }
  rx_outstanding_ -= static_cast<std::uint32_t>(characters);
  std::span<const std::uint8_t> bytes = token.data;
  while (!bytes.empty()) {
    if (buffer_count_ == 0 && dma_enabled_ && rx_in_packet_) {
      // Inside a packet with nothing waiting before: the DMA takes the rest at once.
      dma_take_run(bytes);
      break;
    }
    buffer_received(bytes.front(), now);
    bytes = bytes.subspan(1);
  }
  if (!token.data.empty()) {
    rx_link_in_packet_ = true;
  }
  if (token.end != PacketEnd::none) {
    buffer_received(token.end == PacketEnd::eop ? kEop : kEep, now);
    rx_link_in_packet_ = false;
  }
  grant_credit(now, true);
}

}  // namespace board
