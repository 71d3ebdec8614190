// The cable between two boards over TCP (see tcp_cable.h).
#include "cable/tcp_cable.h"

#include <algorithm>

#include "host/host_signals.h"
#include "host/host_time.h"

namespace board {

namespace {

constexpr std::int64_t kHostMillisecond = 1'000'000;
constexpr std::int64_t kHostSecond = 1000 * kHostMillisecond;

// A peer that has not greeted by then is not one.
constexpr std::int64_t kGreetingTimeout = 2 * kHostSecond;
// A joined peer from which nothing has come for this long has gone; each side says
// something at least every keep-alive period.
constexpr std::int64_t kSilenceTimeout = 5 * kHostSecond;
constexpr std::int64_t kKeepalivePeriod = 1 * kHostSecond;
// A connecting side tries again after this, doubling up to the most.
constexpr std::int64_t kFirstRetry = 100 * kHostMillisecond;
constexpr std::int64_t kMostRetry = 2 * kHostSecond;
// A board that runs on without waiting looks at its sockets this often, in board
// time and in host time, whichever comes later.
constexpr BoardTime kServiceBoardPeriod = 10 * kMillisecond;
constexpr std::int64_t kServiceHostPeriod = 20 * kHostMillisecond;
// Output that a peer leaves unread beyond this means it has stopped reading.
constexpr std::size_t kMostOutput = 1024 * 1024;
// Tokens received and yet to take effect: a peer that keeps the lock-step has a
// handful in flight at most (it runs no further than this board's promise, which
// stands at or before the earliest of them, plus two cable delays).
constexpr std::size_t kMostInbound = 1024;

std::string port_text(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

TcpCable::TcpCable(Settings settings, LinkPort& controller, EventScheduler& events,
                   BoardClock& clock)
    : settings_(std::move(settings)), controller_(controller), events_(events), clock_(clock) {}

TcpCable::~TcpCable() = default;

bool TcpCable::open() {
  if (settings_.side == Side::connect) {
    settings_.kernel_message("cable: connecting to " + port_text(settings_.host, settings_.port) +
                             "\n");
    return true;
  }
  std::string error;
  listener_ = host_listen(settings_.host, settings_.port, error);
  if (!listener_.valid()) {
    settings_.kernel_message("cable: cannot listen on " +
                             port_text(settings_.host, settings_.port) + ": " + error + "\n");
    return false;
  }
  settings_.kernel_message("cable: listening on " + host_local_address(listener_) + "\n");
  return true;
}

bool TcpCable::wait_for_first_peer() {
  settings_.kernel_message(
      "cable: waiting for the peer board; board time starts when it has joined\n");
  for (;;) {
    service(clock_.now());
    // A peer that joined and was dropped in the same breath has still joined:
    // board time starts, and what it sent takes effect in its time.
    if (state_ == State::joined || ever_joined_) {
      return true;
    }
    if (stop_signal() != 0) {
      return false;
    }
    // A peer that failed before it greeted leaves its line error at the start of
    // board time, where nothing has run yet: it takes effect there before the next
    // peer is let in.
    if (settling()) {
      events_.run_due(clock_.now());
      continue;
    }
    wait_for_host();
  }
}

// ---- the board's side -------------------------------------------------------------

BoardTime TcpCable::earliest_send(BoardTime now) const {
  const std::optional<BoardTime> next = events_.next_time();
  return next ? std::min(now, *next) : now;
}

void TcpCable::reach(BoardTime now) {
  // First, as a peer that joins now holds this board where it stands.
  service_now_and_then(now);
  while (lockstep_.connected()) {
    const BoardTime earliest = earliest_send(now);
    const BoardTime horizon = lockstep_.horizon(earliest);
    if (now < horizon) {
      break;
    }
    // What comes before the horizon is safe to run, even if it is due only now.
    if (horizon - 1 > ran_until_) {
      ran_until_ = horizon - 1;
      events_.run_due(ran_until_);
      continue;
    }
    send_promise(earliest);
    wait_for_host();
    service(now);
    if (stop_signal() != 0) {
      break;
    }
  }
  ran_until_ = std::max(ran_until_, now);
}

void TcpCable::idle(std::optional<BoardTime> next) {
  const BoardTime now = clock_.now();
  if (lockstep_.connected()) {
    // Nothing of this board's runs before `next`; only a token could come first.
    const BoardTime earliest = next.value_or(Lockstep::kNever);
    if (!next || *next >= lockstep_.horizon(earliest)) {
      send_promise(earliest);
      wait_for_host();
      service(now);
      return;
    }
    if (clock_.mode() == ClockMode::real) {
      // The host sleeps until `next`: the peer hears first how far it may run
      // meanwhile, so that it does not stand still for as long.
      send_promise(earliest);
      flush_output();
    }
  }
  const std::size_t items = fill_wait_items();
  const HostWake wake{std::span<HostWaitItem>(wait_items_.data(), items), host_deadline()};
  if (next) {
    clock_.idle_until(*next, wake);
    service_now_and_then(clock_.now());
    return;
  }
  // Only the host can end this wait, and board time may stand still meanwhile:
  // whatever ended it is seen to now.
  clock_.idle_until_signal(wake);
  service(clock_.now());
}

void TcpCable::goodbye(BoardTime now) {
  if (state_ == State::greeting || state_ == State::joined) {
    wire::Frame frame;
    frame.type = wire::FrameType::goodbye;
    frame.time = std::max(now, ran_until_);
    queue_frame(frame);
    flush_output();
    // What is still unsent goes out if the peer takes it soon; a board that halts
    // does not wait long for a slow one.
    const std::int64_t give_up = host_monotonic_ns() + 100 * kHostMillisecond;
    while (output_sent_ < output_.size() && peer_.valid() && host_monotonic_ns() < give_up) {
      HostWaitItem item{peer_.handle(), false, true};
      if (host_wait(std::span<HostWaitItem>(&item, 1), give_up) == HostWaitResult::signal) {
        break;
      }
      flush_output();
    }
  }
  peer_.close();
  listener_.close();
  state_ = State::unplugged;
  lockstep_.leave();
  said_goodbye_ = true;
}

void TcpCable::transmit(const LinkToken& token, BoardTime when) {
  line_driven_ = token.kind != LinkTokenKind::silence;
  if (state_ != State::greeting && state_ != State::joined) {
    return;  // an unplugged cable carries nothing
  }
  queue_frame(wire::frame_of(token, when));
  lockstep_.sent(when);
}

void TcpCable::far_end_error() {
  // The controller has counted the credit error and reset its link itself: the peer
  // is dropped without a line error of the cable's own on top.
  drop_violator("more than the link's credit allows", events_.event_time());
}

// ---- connections ----------------------------------------------------------------------

void TcpCable::service_now_and_then(BoardTime now) {
  if (now < next_service_board_) {
    return;
  }
  next_service_board_ = now + kServiceBoardPeriod;
  const std::int64_t host_now = host_monotonic_ns();
  if (host_now < next_service_host_) {
    return;
  }
  next_service_host_ = host_now + kServiceHostPeriod;
  service(now);
}

void TcpCable::service(BoardTime now) {
  if (said_goodbye_) {
    return;
  }
  const std::int64_t host_now = host_monotonic_ns();
  if (listener_.valid()) {
    accept_peer(now);
  }
  if (settings_.side == Side::connect) {
    if (state_ == State::unplugged && host_now >= retry_at_ && !settling()) {
      start_connect(host_now);
    }
    if (state_ == State::connecting) {
      finish_connect(now);
    }
  }
  if (state_ == State::greeting || state_ == State::joined) {
    read_peer(now);
  }
  if (state_ == State::greeting && host_now >= greeting_deadline_) {
    peer_violation("no greeting in time", now);
  }
  if (state_ == State::joined && host_now - last_heard_ >= kSilenceTimeout) {
    drop_peer("fell silent", now);
  }
  if (state_ == State::joined && host_now - last_spoken_ >= kKeepalivePeriod) {
    wire::Frame frame;
    frame.type = wire::FrameType::keepalive;
    queue_frame(frame);
  }
  flush_output();
}

void TcpCable::accept_peer(BoardTime now) {
  // What the last peer sent takes effect before a new one joins, so that its
  // tokens, and its line falling silent, never count as the newcomer's.
  if (settling()) {
    return;
  }
  for (;;) {
    HostSocket socket = host_accept(listener_);
    if (!socket.valid()) {
      return;
    }
    if (state_ != State::unplugged) {
      // One peer at a time.
      settings_.kernel_message("cable: refused " + host_peer_address(socket) +
                               ": a peer is already joined\n");
      continue;
    }
    peer_ = std::move(socket);
    peer_address_ = host_peer_address(peer_);
    begin_greeting(now);
  }
}

void TcpCable::start_connect(std::int64_t host_now) {
  std::string error;
  peer_ = host_connect_start(settings_.host, settings_.port, error, connect_attempts_++);
  if (!peer_.valid()) {
    backoff_ = std::clamp(2 * backoff_, kFirstRetry, kMostRetry);
    retry_at_ = host_now + backoff_;
    return;
  }
  state_ = State::connecting;
}

void TcpCable::finish_connect(BoardTime now) {
  HostWaitItem item{peer_.handle(), false, true};
  if (host_poll(std::span<HostWaitItem>(&item, 1)) == 0 || !item.writable) {
    return;
  }
  std::string error;
  if (!host_connect_finished(peer_, error)) {
    peer_.close();
    state_ = State::unplugged;
    backoff_ = std::clamp(2 * backoff_, kFirstRetry, kMostRetry);
    retry_at_ = host_monotonic_ns() + backoff_;
    return;
  }
  peer_address_ = host_peer_address(peer_);
  begin_greeting(now);
}

void TcpCable::begin_greeting(BoardTime now) {
  // The board stands where it could next send (an event still due before `now`
  // sends at its own time) until the peer's greeting says where it stands.
  const BoardTime at = earliest_send(now);
  state_ = State::greeting;
  decoder_.reset();
  output_.clear();
  output_sent_ = 0;
  last_promise_.reset();
  lockstep_.connect(at);
  wire::encode_greeting(wire::Greeting{settings_.role, at}, output_);
  // A transmitter that drives the line shows it to the newcomer at once.
  if (line_driven_) {
    queue_frame(wire::frame_of(LinkToken::nulls(), at));
    lockstep_.sent(at);
  }
  const std::int64_t host_now = host_monotonic_ns();
  greeting_deadline_ = host_now + kGreetingTimeout;
  last_heard_ = last_spoken_ = host_now;
  flush_output();
}

void TcpCable::read_peer(BoardTime now) {
  std::array<std::uint8_t, 16 * 1024> buffer;
  while (state_ == State::greeting || state_ == State::joined) {
    const std::ptrdiff_t got = host_read(peer_, buffer);
    if (got == 0) {
      return;
    }
    if (got < 0) {
      drop_peer("closed the connection", now);
      return;
    }
    last_heard_ = host_monotonic_ns();
    violation_ = false;
    const wire::WireError error = decoder_.feed(
        std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)), *this);
    if (violation_) {
      peer_violation(violation_reason_, now);
      return;
    }
    if (error != wire::WireError::none) {
      peer_violation(wire::describe(error), now);
      return;
    }
    if (said_goodbye_ || state_ == State::unplugged) {
      return;
    }
  }
}

void TcpCable::greeting(const wire::Greeting& greeting) {
  if (violation_) {
    return;
  }
  lockstep_.join(greeting.time);
  peer_role_ = greeting.role;
  state_ = State::joined;
  ever_joined_ = true;
  backoff_ = 0;
  settings_.kernel_message("cable: joined by the " + peer_role_text() + " at " + peer_address_ +
                           "\n");
}

void TcpCable::frame(const wire::Frame& frame) {
  if (violation_ || state_ != State::joined) {
    return;
  }
  switch (frame.type) {
    case wire::FrameType::nulls:
    case wire::FrameType::silence:
    case wire::FrameType::fct:
    case wire::FrameType::data: {
      const BoardTime when = lockstep_.arrival(frame.time);
      if (when <= ran_until_) {
        violation_ = true;
        violation_reason_ = "a token in the past of this board";
        return;
      }
      if (inbound_.size() >= kMostInbound) {
        violation_ = true;
        violation_reason_ = "more tokens in flight than the lock-step lets a peer send";
        return;
      }
      const LinkToken token = wire::token_of(frame);
      Inbound inbound;
      inbound.kind = token.kind;
      inbound.end = token.end;
      inbound.count = token.count;
      inbound.size = static_cast<std::uint8_t>(token.data.size());
      std::copy(token.data.begin(), token.data.end(), inbound.data.begin());
      peer_driving_ = token.kind != LinkTokenKind::silence;
      lockstep_.received();
      push_inbound(inbound, when);
      return;
    }
    case wire::FrameType::promise:
      if (!lockstep_.promised(frame.time, frame.acked)) {
        violation_ = true;
        violation_reason_ = "a promise that counts tokens never sent";
      }
      return;
    case wire::FrameType::keepalive:
      return;
    case wire::FrameType::goodbye: {
      const BoardTime when = std::max(lockstep_.arrival(frame.time), ran_until_ + 1);
      drop_peer("has halted", when);
      return;
    }
  }
}

void TcpCable::drop_peer(std::string_view reason, BoardTime when) {
  const bool was_joined = state_ == State::joined;
  if (was_joined) {
    settings_.kernel_message("cable: the " + peer_role_text() + " at " + peer_address_ + " " +
                             std::string(reason) + "\n");
  }
  if (peer_driving_) {
    peer_driving_ = false;
    Inbound silence;
    silence.kind = LinkTokenKind::silence;
    push_inbound(silence, std::max(when, ran_until_ + 1));
  }
  peer_.close();
  state_ = State::unplugged;
  lockstep_.leave();
  output_.clear();
  output_sent_ = 0;
  if (settings_.side == Side::connect) {
    backoff_ = std::clamp(2 * backoff_, kFirstRetry, kMostRetry);
    retry_at_ = host_monotonic_ns() + backoff_;
  }
}

void TcpCable::peer_violation(std::string_view reason, BoardTime now) {
  if (state_ == State::unplugged) {
    return;
  }
  Inbound error;
  error.what = Inbound::What::line_error;
  push_inbound(error, std::max(now, ran_until_ + 1));
  drop_violator(reason, now);
}

void TcpCable::drop_violator(std::string_view reason, BoardTime now) {
  if (state_ == State::unplugged) {
    return;
  }
  settings_.kernel_message("cable: link error from " + peer_address_ + ": " + std::string(reason) +
                           "\n");
  drop_peer("was dropped", now);
}

void TcpCable::push_inbound(const Inbound& inbound, BoardTime when) {
  when = std::max(when, last_inbound_);
  last_inbound_ = when;
  inbound_.push_back(inbound);
  events_.schedule_outside_at(when, [this] { deliver(); });
}

void TcpCable::deliver() {
  const Inbound inbound = inbound_.front();
  inbound_.pop_front();
  const BoardTime now = events_.event_time();
  if (inbound.what == Inbound::What::line_error) {
    controller_.line_error(now);
    return;
  }
  LinkToken token;
  token.kind = inbound.kind;
  token.count = inbound.count;
  token.end = inbound.end;
  token.data = std::span<const std::uint8_t>(inbound.data.data(), inbound.size);
  controller_.receive(token, now);
}

// ---- output -------------------------------------------------------------------------------

void TcpCable::send_promise(BoardTime earliest) {
  if (state_ != State::joined) {
    return;
  }
  const std::pair<BoardTime, std::uint64_t> promise{earliest, lockstep_.tokens_received()};
  if (last_promise_ == promise) {
    return;
  }
  last_promise_ = promise;
  wire::Frame frame;
  frame.type = wire::FrameType::promise;
  frame.time = earliest;
  frame.acked = promise.second;
  queue_frame(frame);
  flush_output();
}

void TcpCable::queue_frame(const wire::Frame& frame) { wire::encode_frame(frame, output_); }

void TcpCable::flush_output() {
  if (!peer_.valid() || output_sent_ == output_.size() || state_ == State::connecting) {
    return;
  }
  const std::ptrdiff_t wrote = host_write(
      peer_,
      std::span<const std::uint8_t>(output_.data() + output_sent_, output_.size() - output_sent_));
  if (wrote < 0) {
    drop_peer("closed the connection", clock_.now());
    return;
  }
  last_spoken_ = host_monotonic_ns();
  output_sent_ += static_cast<std::size_t>(wrote);
  if (output_sent_ == output_.size()) {
    output_.clear();
    output_sent_ = 0;
  } else if (output_.size() - output_sent_ > kMostOutput) {
    drop_peer("stopped reading", clock_.now());
  }
}

// ---- waiting ----------------------------------------------------------------------------

bool TcpCable::settling() const { return state_ == State::unplugged && !inbound_.empty(); }

std::size_t TcpCable::fill_wait_items() {
  std::size_t count = 0;
  // While the last peer's tokens are still to take effect, a waiting newcomer is
  // no reason to wake: the board sleeps until they have.
  if (listener_.valid() && !settling()) {
    wait_items_[count++] = HostWaitItem{listener_.handle(), true, false};
  }
  if (peer_.valid()) {
    const bool connecting = state_ == State::connecting;
    wait_items_[count++] =
        HostWaitItem{peer_.handle(), !connecting, connecting || output_sent_ < output_.size()};
  }
  return count;
}

std::optional<std::int64_t> TcpCable::host_deadline() const {
  switch (state_) {
    case State::unplugged:
      if (settings_.side == Side::connect && !settling()) {
        return retry_at_;
      }
      return std::nullopt;
    case State::connecting:
      return std::nullopt;
    case State::greeting:
      return greeting_deadline_;
    case State::joined:
      return std::min(last_heard_ + kSilenceTimeout, last_spoken_ + kKeepalivePeriod);
  }
  return std::nullopt;
}

void TcpCable::wait_for_host() {
  const std::size_t items = fill_wait_items();
  host_wait(std::span<HostWaitItem>(wait_items_.data(), items), host_deadline());
}

std::string TcpCable::peer_role_text() const {
  return peer_role_ == wire::BoardRole::transmitting ? "transmitting board" : "receiving board";
}

}  // namespace board
