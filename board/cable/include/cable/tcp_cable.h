// The cable between two boards that run as two host processes: a TCP connection
// that carries one link controller's tokens to the far board's controller and
// back, and keeps the two boards' times in step.
//
// One side listens, the other connects, retrying with back-off until it gets
// through. On a new connection each side greets (magic word, version, role, its
// board time), then tokens cross as frames stamped with the sender's board time,
// each taking effect at the far board one cable delay after it left. The boards
// advance by the lock-step rule (lockstep.h), in real time as in virtual time, so
// that a token never arrives in a board's past and the link's microsecond timing
// holds however late the host delivers the bytes. A peer that closes, breaks the
// format or the link's credit rules, or falls silent is dropped: the line goes
// silent as when a cable is pulled, the link leaves Run, and the board runs on
// alone until a peer joins again, at this board's present.
//
// The board calls reach() before it runs the events due at a time, idle() when
// nothing can run, and goodbye() as it halts; everything else happens inside.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cable/lockstep.h"
#include "cable/wire_format.h"
#include "host/host_socket.h"
#include "models/cable.h"
#include "time/board_clock.h"
#include "time/event_scheduler.h"

namespace board {

class TcpCable final : public CableEnd, private wire::FrameSink {
 public:
  // The modelled cable: a token takes effect at the far board this long after it
  // left (about 20 m of cable).
  static constexpr BoardTime kDelay = 100 * kNanosecond;

  enum class Side { listen, connect };
  struct Settings {
    Side side = Side::listen;
    std::string host;  // a numeric address or a host name
    std::uint16_t port = 0;
    wire::BoardRole role = wire::BoardRole::transmitting;
    // Lines for the kernel message port.
    std::function<void(std::string_view)> kernel_message;
  };

  TcpCable(Settings settings, LinkPort& controller, EventScheduler& events, BoardClock& clock);
  ~TcpCable() override;
  TcpCable(const TcpCable&) = delete;
  TcpCable& operator=(const TcpCable&) = delete;

  // Listens (a listening side) and says where; false when the host refuses, after
  // saying why.
  bool open();
  // Blocks, the board's clock standing, until the first peer has joined. False when
  // a stop signal came first.
  bool wait_for_first_peer();

  // The board is about to run the events due at `now`: returns once no token that
  // has not arrived can take effect at or before `now`, meanwhile running the events
  // that are safe and telling the peer how far it may go.
  void reach(BoardTime now);
  // Nothing can run before `next` (nullopt: nothing is pending): moves the board's
  // clock there, or waits for the peer when one of its tokens could come first.
  void idle(std::optional<BoardTime> next);
  // The board halts at `now`: the peer is told, and the connection closes.
  void goodbye(BoardTime now);

  // CableEnd
  void transmit(const LinkToken& token, BoardTime when) override;
  void far_end_error() override;

  bool joined() const { return state_ == State::joined; }

 private:
  enum class State { unplugged, connecting, greeting, joined };
  // What waits to take effect: a token off the cable, a line error, or the line
  // falling silent when the peer has gone.
  struct Inbound {
    enum class What : std::uint8_t { token, line_error } what = What::token;
    LinkTokenKind kind = LinkTokenKind::silence;
    PacketEnd end = PacketEnd::none;
    std::uint32_t count = 0;
    std::uint8_t size = 0;
    std::array<std::uint8_t, wire::kMaxDataBytes> data{};
  };

  // wire::FrameSink
  void greeting(const wire::Greeting& greeting) override;
  void frame(const wire::Frame& frame) override;

  // The earliest this board could send anything: now, or an event before it.
  BoardTime earliest_send(BoardTime now) const;
  // Reads, accepts, connects and keeps the connection alive, at board time `now`.
  void service(BoardTime now);
  // The peer has gone and what it sent has yet to take effect: no newcomer yet.
  bool settling() const;
  // service() at most every few milliseconds of board and host time.
  void service_now_and_then(BoardTime now);
  void accept_peer(BoardTime now);
  void start_connect(std::int64_t host_now);
  void finish_connect(BoardTime now);
  void begin_greeting(BoardTime now);
  void read_peer(BoardTime now);
  // The peer goes: the line falls silent at `when` (if it was driven) and the
  // connection closes; a connecting side tries again after a while.
  void drop_peer(std::string_view reason, BoardTime when);
  // The peer broke the format or the link's rules: a line error, then drop_violator.
  void peer_violation(std::string_view reason, BoardTime now);
  // The kernel message that names the peer's link error, then drop_peer.
  void drop_violator(std::string_view reason, BoardTime now);
  void push_inbound(const Inbound& inbound, BoardTime when);
  void deliver();
  void send_promise(BoardTime earliest);
  void queue_frame(const wire::Frame& frame);
  void flush_output();
  // Waits until the peer's socket, the listener or a host deadline needs attention.
  void wait_for_host();
  // What ends a host wait: the sockets, and the earliest host deadline.
  std::size_t fill_wait_items();
  std::optional<std::int64_t> host_deadline() const;
  std::string peer_role_text() const;

  Settings settings_;
  LinkPort& controller_;
  EventScheduler& events_;
  BoardClock& clock_;
  Lockstep lockstep_{kDelay};
  wire::FrameDecoder decoder_;
  State state_ = State::unplugged;

  HostSocket listener_;
  HostSocket peer_;
  std::string peer_address_;
  wire::BoardRole peer_role_ = wire::BoardRole::transmitting;
  std::vector<std::uint8_t> output_;
  std::size_t output_sent_ = 0;
  std::array<HostWaitItem, 2> wait_items_{};

  std::deque<Inbound> inbound_;
  BoardTime last_inbound_ = 0;  // when the last inbound entry takes effect
  BoardTime ran_until_ = -1;    // the board has run every event up to here
  bool line_driven_ = false;    // this board's transmitter drives the line
  bool peer_driving_ = false;   // the peer's did, by the last token that came
  bool violation_ = false;      // the frames being decoded broke a rule
  std::string violation_reason_;
  bool said_goodbye_ = false;
  bool ever_joined_ = false;          // a peer has greeted since the board started
  std::size_t connect_attempts_ = 0;  // each starts with the next of the host's addresses
  std::optional<std::pair<BoardTime, std::uint64_t>> last_promise_;

  // Host times (host monotonic ns).
  std::int64_t retry_at_ = 0;
  std::int64_t backoff_ = 0;
  std::int64_t greeting_deadline_ = 0;
  std::int64_t last_heard_ = 0;
  std::int64_t last_spoken_ = 0;
  std::int64_t next_service_host_ = 0;
  BoardTime next_service_board_ = 0;
};

}  // namespace board
