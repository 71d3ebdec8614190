// The TCP cable facing far boards of the test's own over the host's loopback: one
// cable listening for a link controller, driven as the board drives it in virtual
// time, and a thread that speaks the cable's bytes as the far board. A far board
// that breaks the stream or the link's credit is dropped with a kernel message
// and an error counted by the controller, and the next good one joins and brings
// the link up; a second board while one is joined is turned away and the first
// carries on.
//
// Every far board serves until the board halts. One that ends sooner has given
// up on the cable: the board's run then ends too, with a failure, rather than the
// board waiting on for a peer that no longer comes.
#include "cable/tcp_cable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "host/host_signals.h"
#include "models/link_controller.h"

namespace board {
namespace {

using Bytes = std::vector<std::uint8_t>;
using wire::Frame;
using wire::FrameType;

constexpr BoardTime kDelay = TcpCable::kDelay;
// How long a far board waits for the cable before it gives up, so that a cable
// that never acts fails the test rather than hanging it.
constexpr int kGiveUpMs = 30'000;

// ---- bytes on the wire --------------------------------------------------------------

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes greeting_bytes(BoardTime time) {
  Bytes out;
  wire::encode_greeting(wire::Greeting{wire::BoardRole::receiving, time}, out);
  return out;
}

Bytes frame_bytes(const Frame& frame) {
  Bytes out;
  wire::encode_frame(frame, out);
  return out;
}

Bytes token_bytes(const LinkToken& token, BoardTime time) {
  return frame_bytes(wire::frame_of(token, time));
}

Bytes promise_bytes(BoardTime earliest, std::uint64_t acked) {
  Frame frame;
  frame.type = FrameType::promise;
  frame.time = earliest;
  frame.acked = acked;
  return frame_bytes(frame);
}

// A frame's header as the encoder would not write it: any type byte, any length.
Bytes raw_header(std::uint8_t type, std::uint16_t length) {
  return {type, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

void append_time(Bytes& out, BoardTime time) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(time) >> shift));
  }
}

// ---- the far board's socket ----------------------------------------------------------

// The far board's end of one connection, made with the host's own calls.
class PeerSocket final {
 public:
  explicit PeerSocket(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
      close();
      return;
    }
    // Each write its own segment, so that split bytes cross split.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~PeerSocket() { close(); }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  bool valid() const { return fd_ >= 0; }

  // "127.0.0.1:PORT", as the cable names this board in its messages.
  std::string address() const {
    sockaddr_in where{};
    socklen_t length = sizeof where;
    if (!valid() || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
      return "";
    }
    return "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
  }

  // Sends `bytes`, one byte a write with a pause between when `split`. False once
  // the cable has gone.
  bool send(std::span<const std::uint8_t> bytes, bool split) {
    while (!bytes.empty()) {
      const std::size_t size = split ? 1 : bytes.size();
      const ssize_t sent = ::send(fd_, bytes.data(), size, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      if (sent <= 0) {
        return false;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      if (split && !bytes.empty()) {
        // Gives the cable the time to read each byte on its own (more than the host
        // takes to wake it), and yet lets a stream of some thousand bytes cross in
        // a few seconds.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return true;
  }

  // What the cable sent within `wait_ms`: the bytes read into `into`, 0 once the
  // connection is closed (or reset), nullopt when nothing came.
  std::optional<std::size_t> receive(std::span<std::uint8_t> into, int wait_ms) {
    pollfd item{fd_, POLLIN, 0};
    const int ready = ::poll(&item, 1, wait_ms);
    if (ready == 0) {
      return std::nullopt;
    }
    if (ready < 0) {
      return errno == EINTR ? std::nullopt : std::optional<std::size_t>(0);
    }
    const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

  // Sends nothing more: the cable reads what was sent, then the end of the stream.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }

  // Reads and drops what the cable sends until it closes the connection; false
  // when it has not closed by the time the far board gives up.
  bool wait_closed() {
    std::array<std::uint8_t, 4096> buffer;
    for (;;) {
      const std::optional<std::size_t> got = receive(buffer, kGiveUpMs);
      if (!got) {
        return false;
      }
      if (*got == 0) {
        return true;
      }
    }
  }

 private:
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  int fd_ = -1;
};

// The board time in the cable's greeting, read off the connection; nullopt when the
// connection closed first.
std::optional<BoardTime> cable_greeting_time(PeerSocket& socket) {
  struct GreetingSink final : wire::FrameSink {
    void greeting(const wire::Greeting& greeting) override { time = greeting.time; }
    void frame(const Frame&) override {}
    std::optional<BoardTime> time;
  } sink;
  wire::FrameDecoder decoder;
  std::array<std::uint8_t, 1> byte;
  while (!sink.time) {
    // Byte by byte, so that nothing after the greeting is taken.
    const std::optional<std::size_t> got = socket.receive(byte, kGiveUpMs);
    if (!got || *got == 0 || decoder.feed(byte, sink) != wire::WireError::none) {
      return std::nullopt;
    }
  }
  return sink.time;
}

// ---- a far board that keeps the rules ------------------------------------------------

// A far board of the test's own that keeps the cable's rules: it answers the
// cable's greeting with its own at the same board time, so that the two boards'
// times agree, drives its line from then on, answers the controller's first FCT
// frame (by default with the 56 characters' credit a receiver grants), answers
// keep-alives, and in every promise acknowledges every token it has received.
// It sends nothing of its own accord before its planned time.
class FarBoard final : private wire::FrameSink {
 public:
  explicit FarBoard(std::uint16_t port) : socket_(port) {}

  // What answers the controller's first FCT frame, which left it at `at` less the
  // cable's delay.
  std::function<Bytes(BoardTime at)> fct_answer = [](BoardTime at) {
    return token_bytes(LinkToken::fcts(7), at);
  };
  // Whether every byte goes out in a write of its own.
  bool split = false;
  // How far past the greeting time its first plan lies: until then it sends
  // nothing of its own accord (kNever: nothing ever).
  BoardTime plans_ahead = wire::kNever;
  // Whether it has fallen silent: nothing goes out any more, not even an answer to
  // a keep-alive, though it goes on reading.
  bool mute = false;

  std::string address() const { return socket_.address(); }
  std::optional<wire::Greeting> cable_greeting() const { return cable_greeting_; }
  bool answered_fct() const { return answered_fct_; }
  bool saw_goodbye() const { return saw_goodbye_; }
  // The cable has promised at least once, which it does only once joined.
  bool heard_promise() const { return heard_promise_; }
  int keepalives() const { return keepalives_; }
  bool closed() const { return closed_; }
  // The cable's own stream broke the format.
  bool stream_error() const { return stream_error_ != wire::WireError::none; }

  // From now on nothing of this board's own accord goes out before `earliest`.
  void plan(BoardTime earliest) { planned_ = earliest; }
  // Sends nothing more, and reads until the cable has closed the connection.
  void leave() {
    mute = true;
    socket_.finish_sending();
    serve_until([&] { return closed_; });
  }
  // Sends a frame of this board's own, at once.
  void send(const Bytes& bytes) {
    append(out_, bytes);
    flush();
  }

  // Serves the connection until `done` holds, or it ends (goodbye, closed, gave
  // up). True when `done` held.
  template <typename Done>
  bool serve_until(Done done) {
    while (!done()) {
      if (closed_ || saw_goodbye_ || !serve(kGiveUpMs)) {
        return false;
      }
    }
    return true;
  }

  // Reads what the cable sent within `wait_ms` and answers it, then sends what is
  // due. False when nothing came.
  bool serve(int wait_ms) {
    if (!socket_.valid()) {
      closed_ = true;
      return true;
    }
    std::array<std::uint8_t, 4096> buffer;
    const std::optional<std::size_t> got = socket_.receive(buffer, wait_ms);
    if (got && *got == 0) {
      closed_ = true;
    } else if (got && !stream_error()) {
      stream_error_ = decoder_.feed(std::span(buffer.data(), *got), *this);
    }
    flush();
    return got.has_value();
  }

 private:
  void greeting(const wire::Greeting& greeting) override {
    cable_greeting_ = greeting;
    if (plans_ahead != wire::kNever) {
      planned_ = greeting.time + plans_ahead;
    }
    append(out_, greeting_bytes(greeting.time));
    append(out_, token_bytes(LinkToken::nulls(), greeting.time));
  }

  void frame(const Frame& frame) override {
    switch (frame.type) {
      case FrameType::nulls:
      case FrameType::silence:
      case FrameType::data:
        ++received_;
        return;
      case FrameType::fct:
        ++received_;
        if (!answered_fct_) {
          answered_fct_ = true;
          append(out_, fct_answer(frame.time + kDelay));
        }
        return;
      case FrameType::keepalive:
        ++keepalives_;
        append(out_, frame_bytes(Frame{}));  // a keep-alive
        return;
      case FrameType::goodbye:
        saw_goodbye_ = true;
        return;
      case FrameType::promise:
        heard_promise_ = true;
        return;
    }
  }

  void flush() {
    if (mute) {
      out_.clear();
      return;
    }
    if (cable_greeting_ && !closed_ &&
        (!promised_ || promised_->first != planned_ || promised_->second != received_)) {
      promised_ = {planned_, received_};
      append(out_, promise_bytes(planned_, received_));
    }
    if (!out_.empty() && !closed_) {
      socket_.send(out_, split);
    }
    out_.clear();
  }

  PeerSocket socket_;
  wire::FrameDecoder decoder_;
  wire::WireError stream_error_ = wire::WireError::none;
  std::optional<wire::Greeting> cable_greeting_;
  Bytes out_;
  std::uint64_t received_ = 0;
  BoardTime planned_ = wire::kNever;
  std::optional<std::pair<BoardTime, std::uint64_t>> promised_;
  bool answered_fct_ = false;
  bool saw_goodbye_ = false;
  bool heard_promise_ = false;
  int keepalives_ = 0;
  bool closed_ = false;
};

// ---- the board under test ---------------------------------------------------------------

// A link controller with its DMA on (and its link started, unless the test says
// otherwise), joined to a listening TCP cable, on a virtual clock, and the kernel
// messages the cable gave.
class CabledBoard final {
 public:
  explicit CabledBoard(bool link_start = true) {
    // A far board that gives up ends the board's waits by a stop signal (see
    // far_ended), which the board notes rather than ending the process by it.
    install_stop_signals();
    controller_.attach(&cable_);
    controller_.set_link_start(link_start);
    controller_.set_dma_enabled(true);
    opened_ = cable_.open();
  }

  bool opened() const { return opened_; }
  // The port in "cable: listening on 127.0.0.1:PORT".
  std::uint16_t port() const {
    if (messages_.empty()) {
      return 0;
    }
    const std::string& line = messages_.front();
    return static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
  }
  std::string listening_line() const { return messages_.empty() ? "" : messages_.front(); }

  LinkController& controller() { return controller_; }
  TcpCable& cable() { return cable_; }
  BoardTime now() const { return clock_.now(); }
  const std::vector<std::string>& messages() const { return messages_; }
  bool said(std::string_view line) const {
    return std::find(messages_.begin(), messages_.end(), line) != messages_.end();
  }
  // The earliest time at which the board could send (its present, or an event due
  // before it) when the cable said `line`; nullopt when it never said it.
  std::optional<BoardTime> earliest_send_when_said(std::string_view line) const {
    const auto found = std::find(messages_.begin(), messages_.end(), line);
    if (found == messages_.end()) {
      return std::nullopt;
    }
    return earliest_sends_[static_cast<std::size_t>(found - messages_.begin())];
  }

  // Runs the board as the host board runs it, until `done` holds after the events
  // due have run: before its first peer its time stands still; after it, a board
  // whose peer has gone runs on alone, as fast as the host lets it, until the next
  // joins. False, with a failure, when the far boards have ended first or their
  // give-up time passes.
  template <typename Done>
  bool run_until(Done done) {
    running_ = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
    while (std::chrono::steady_clock::now() < give_up) {
      if (far_ended_ || stop_signal() != 0) {
        return fail("the far boards ended while the board still ran");
      }
      if (!started_) {
        if (!cable_.wait_for_first_peer()) {
          return fail("the far boards ended while the board still waited for its first peer");
        }
        started_ = true;
      }
      cable_.reach(clock_.now());
      events_.run_due(clock_.now());
      if (done()) {
        running_ = false;
        return true;
      }
      cable_.idle(events_.next_time());
    }
    return fail("the far boards' give-up time passed");
  }

  void halt() { cable_.goodbye(clock_.now()); }

  // On the far boards' thread, once they have ended: a board that still runs or
  // waits is woken by a stop signal on its own thread, which ends any host wait,
  // and then sees that they have gone.
  void far_ended() {
    far_ended_ = true;
    if (!running_) {
      return;
    }
    pthread_kill(board_thread_, SIGTERM);
    // A board that neither waits on the host nor looks at the stop signal (it
    // spins) would run on for ever: the test ends here, saying so.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running_) {
      std::fputs("the far boards have ended, and the board runs on regardless of a stop signal\n",
                 stderr);
      std::abort();
    }
  }

 private:
  bool fail(std::string_view why) {
    running_ = false;
    std::string said;
    for (const std::string& line : messages_) {
      said += "  " + line;
    }
    ADD_FAILURE() << "the cable did not do what the far boards waited for: " << why
                  << "; by board time " << clock_.now() << " it said:\n"
                  << said;
    return false;
  }

  TcpCable::Settings settings() {
    TcpCable::Settings settings;
    settings.side = TcpCable::Side::listen;
    settings.host = "127.0.0.1";
    settings.port = 0;
    settings.role = wire::BoardRole::transmitting;
    settings.kernel_message = [this](std::string_view text) {
      // The cable says this each time the test waits for the next far board.
      if (text != "cable: waiting for the peer board; board time starts when it has joined\n") {
        messages_.emplace_back(text);
        const std::optional<BoardTime> next = events_.next_time();
        earliest_sends_.push_back(next ? std::min(clock_.now(), *next) : clock_.now());
      }
    };
    return settings;
  }

  BoardClock clock_{ClockMode::virtual_time};
  EventScheduler events_;
  LinkController controller_{events_, clock_};
  std::vector<std::string> messages_;
  std::vector<BoardTime> earliest_sends_;  // one for each message
  TcpCable cable_{settings(), controller_, events_, clock_};
  bool opened_ = false;
  bool started_ = false;
  const pthread_t board_thread_ = pthread_self();
  std::atomic<bool> running_ = false;
  std::atomic<bool> far_ended_ = false;
};

// The far boards' thread, which is joined once the board has halted, however the
// test ends.
class FarThread final {
 public:
  FarThread(CabledBoard& board, std::function<void()> body)
      : board_(board), thread_([&board, body = std::move(body)] {
          body();
          board.far_ended();
        }) {}
  ~FarThread() {
    board_.halt();
    thread_.join();
  }
  FarThread(const FarThread&) = delete;
  FarThread& operator=(const FarThread&) = delete;

 private:
  CabledBoard& board_;
  std::thread thread_;
};

// A good far board that joins and serves until the board halts.
struct GoodPeer {
  std::string address;
  std::optional<wire::Greeting> cable_greeting;
  bool saw_goodbye = false;
  bool stream_error = false;
};

GoodPeer join_and_serve(std::uint16_t port) {
  FarBoard far(port);
  GoodPeer peer;
  peer.address = far.address();
  far.serve_until([] { return false; });
  peer.cable_greeting = far.cable_greeting();
  peer.saw_goodbye = far.saw_goodbye();
  peer.stream_error = far.stream_error();
  return peer;
}

// ---- malformed far boards ------------------------------------------------------------------

enum class Breaks { greeting, frames, credit, lockstep };
enum class Counter { parity_err, credit_err };

struct BadPeer {
  std::string name;
  // greeting: the bytes from the start of the stream; frames: the bytes after a good
  // greeting at the cable's board time `at`; credit: what answers the controller's
  // first FCT frame, which left it at `at` less the cable's delay; lockstep: what
  // answers that frame, given the boards' greeting time `at`, which the board has
  // run past by then (it sends that frame only once it has taken the far board's
  // first NULLs, stamped at the greeting).
  Breaks breaks;
  std::function<Bytes(BoardTime at)> bytes;
  std::string reason;
  Counter counter;
};

std::ostream& operator<<(std::ostream& out, const BadPeer& peer) { return out << peer.name; }

Bytes other_magic(BoardTime) {
  Bytes bytes = greeting_bytes(0);
  bytes[3] = 'X';
  return bytes;
}

Bytes other_version(BoardTime) {
  Bytes bytes = greeting_bytes(0);
  bytes[5] = static_cast<std::uint8_t>(wire::kWireVersion + 1);
  return bytes;
}

Bytes greeting_cut_short(BoardTime) {
  Bytes bytes = greeting_bytes(0);
  bytes.resize(10);
  return bytes;
}

Bytes unknown_frame_type(BoardTime at) {
  Bytes bytes = raw_header(static_cast<std::uint8_t>(FrameType::goodbye) + 1, 8);
  append_time(bytes, at);
  return bytes;
}

Bytes frame_too_long(BoardTime at) {
  Bytes bytes = raw_header(static_cast<std::uint8_t>(FrameType::data), wire::kMaxPayload + 1);
  append_time(bytes, at);
  bytes.resize(wire::kHeaderSize + wire::kMaxPayload + 1, 0x55);
  return bytes;
}

Bytes time_backwards(BoardTime at) {
  Bytes bytes = token_bytes(LinkToken::nulls(), at + 1000);
  append(bytes, token_bytes(LinkToken::nulls(), at + 999));
  return bytes;
}

Bytes fct_count_beyond_a_wire(BoardTime at) {
  Bytes bytes = raw_header(static_cast<std::uint8_t>(FrameType::fct), 9);
  append_time(bytes, at + 1000);
  bytes.push_back(static_cast<std::uint8_t>(wire::kMaxFctCount + 1));
  return bytes;
}

Bytes promise_of_unsent_tokens(BoardTime) { return promise_bytes(wire::kNever, 1000); }

// Three FCTs of 24 characters each: the third takes the credit past 56.
Bytes credit_beyond_a_wire(BoardTime at) {
  Bytes bytes;
  for (int i = 0; i < 3; ++i) {
    append(bytes, token_bytes(LinkToken::fcts(3), at));
  }
  return bytes;
}

// NULLs at the greeting time, where the far board's first NULLs were, which the
// board has taken by the time it asks for credit: a far board that promised it
// would send nothing more lets the board run on, and then sends into its past.
Bytes nulls_at_the_greeting(BoardTime at) { return token_bytes(LinkToken::nulls(), at); }

// Tokens just after the greeting, more than a peer that keeps the lock-step can
// have in flight: the board, which has no promise from the far board, stands at
// the greeting and takes none of them.
Bytes more_tokens_than_in_flight(BoardTime at) {
  Bytes bytes;
  for (int i = 0; i < 1100; ++i) {
    append(bytes, token_bytes(LinkToken::nulls(), at + 1));
  }
  return bytes;
}

// The 56 characters' credit taken, then 56 data characters and an end of packet.
Bytes data_beyond_the_credit(BoardTime at) {
  Bytes bytes = token_bytes(LinkToken::fcts(7), at);
  const Bytes data(wire::kMaxDataBytes, 0xA5);
  append(bytes, token_bytes(LinkToken::characters(data, PacketEnd::eop), at));
  return bytes;
}

// What happened to the malformed far board.
struct BadOutcome {
  std::string address;
  bool closed = false;
};

BadOutcome misbehave(std::uint16_t port, const BadPeer& row, bool split) {
  BadOutcome outcome;
  if (row.breaks == Breaks::credit || row.breaks == Breaks::lockstep) {
    FarBoard far(port);
    outcome.address = far.address();
    far.split = split;
    far.fct_answer = row.bytes;
    if (row.breaks == Breaks::lockstep) {
      far.fct_answer = [&](BoardTime) { return row.bytes(far.cable_greeting()->time); };
    }
    far.serve_until([&] { return far.closed(); });
    outcome.closed = far.closed();
    return outcome;
  }
  PeerSocket socket(port);
  outcome.address = socket.address();
  Bytes bytes;
  if (row.breaks == Breaks::frames) {
    const std::optional<BoardTime> at = cable_greeting_time(socket);
    if (!at) {
      return outcome;
    }
    bytes = greeting_bytes(*at);
    append(bytes, row.bytes(*at));
  } else {
    bytes = row.bytes(0);
  }
  socket.send(bytes, split);
  outcome.closed = socket.wait_closed();
  return outcome;
}

// Each row twice: its bytes in as few writes as may be, and one byte a write.
class MalformedPeer : public testing::TestWithParam<std::tuple<BadPeer, bool>> {};

TEST_P(MalformedPeer, IsDroppedWithALinkErrorAndTheNextPeerJoins) {
  const auto& [row, split] = GetParam();
  CabledBoard board;
  ASSERT_TRUE(board.opened());
  const std::uint16_t port = board.port();
  BadOutcome bad;
  GoodPeer good;
  {
    FarThread far(board, [&] {
      bad = misbehave(port, row, split);
      good = join_and_serve(port);
    });
    const spw_stats& stats = board.controller().stats();
    ASSERT_TRUE(board.run_until([&] {
      return stats.parity_err + stats.credit_err > 0 && board.cable().joined() &&
             board.controller().link_state() == LinkState::run;
    }));
  }

  EXPECT_TRUE(bad.closed);
  // Counted once: a credit error is not a line error besides.
  const spw_stats& stats = board.controller().stats();
  EXPECT_EQ(row.counter == Counter::parity_err ? 1U : 0U, stats.parity_err);
  EXPECT_EQ(row.counter == Counter::credit_err ? 1U : 0U, stats.credit_err);

  std::vector<std::string> expected{board.listening_line()};
  if (row.breaks != Breaks::greeting) {
    expected.push_back("cable: joined by the receiving board at " + bad.address + "\n");
  }
  expected.push_back("cable: link error from " + bad.address + ": " + row.reason + "\n");
  if (row.breaks != Breaks::greeting) {
    expected.push_back("cable: the receiving board at " + bad.address + " was dropped\n");
  }
  const std::string good_joined = "cable: joined by the receiving board at " + good.address + "\n";
  expected.push_back(good_joined);
  EXPECT_EQ(expected, board.messages());

  ASSERT_TRUE(good.cable_greeting.has_value());
  EXPECT_EQ(wire::BoardRole::transmitting, good.cable_greeting->role);
  // The good peer joined at the survivor's present: its greeting carried the time
  // from which the board could next send, which it held until the join.
  EXPECT_EQ(board.earliest_send_when_said(good_joined), good.cable_greeting->time);
  EXPECT_TRUE(good.saw_goodbye);
  EXPECT_FALSE(good.stream_error);
}

const std::vector<BadPeer>& bad_peers() {
  static const std::vector<BadPeer> rows{
      BadPeer{"NoGreetingInTime", Breaks::greeting, greeting_cut_short, "no greeting in time",
              Counter::parity_err},
      BadPeer{"OtherMagic", Breaks::greeting, other_magic, "not a cable greeting",
              Counter::parity_err},
      BadPeer{"OtherVersion", Breaks::greeting, other_version, "unknown cable version",
              Counter::parity_err},
      BadPeer{"UnknownFrameType", Breaks::frames, unknown_frame_type, "unknown frame type",
              Counter::parity_err},
      BadPeer{"FrameLongerThanAnyLegalOne", Breaks::frames, frame_too_long, "wrong frame length",
              Counter::parity_err},
      BadPeer{"BoardTimeGoesBackwards", Breaks::frames, time_backwards, "time went backwards",
              Counter::parity_err},
      BadPeer{"FctCountBeyondAWire", Breaks::frames, fct_count_beyond_a_wire,
              "fct count out of range", Counter::parity_err},
      BadPeer{"PromiseCountsTokensNeverSent", Breaks::frames, promise_of_unsent_tokens,
              "a promise that counts tokens never sent", Counter::parity_err},
      BadPeer{"TokenInThePastOfTheBoard", Breaks::lockstep, nulls_at_the_greeting,
              "a token in the past of this board", Counter::parity_err},
      BadPeer{"MoreTokensInFlightThanTheLockStepAllows", Breaks::frames, more_tokens_than_in_flight,
              "more tokens in flight than the lock-step lets a peer send", Counter::parity_err},
      BadPeer{"MoreCreditThanAWireAllows", Breaks::credit, credit_beyond_a_wire,
              "more than the link's credit allows", Counter::credit_err},
      BadPeer{"MoreDataThanTheCreditGranted", Breaks::credit, data_beyond_the_credit,
              "more than the link's credit allows", Counter::credit_err}};
  return rows;
}

std::string case_name(const testing::TestParamInfo<std::tuple<BadPeer, bool>>& row) {
  return std::get<0>(row.param).name + (std::get<1>(row.param) ? "ByteByByte" : "Whole");
}

// Every row whole and byte by byte.
INSTANTIATE_TEST_SUITE_P(Rows, MalformedPeer,
                         testing::Combine(testing::ValuesIn(bad_peers()), testing::Bool()),
                         case_name);

// ---- one peer at a time ---------------------------------------------------------------------

TEST(TcpCable, RefusesASecondPeerWhileOneIsJoinedAndTheFirstGoesOn) {
  CabledBoard board;
  ASSERT_TRUE(board.opened());
  const std::uint16_t port = board.port();
  const Bytes packet{254, 'R', 'E', 'F', 'U', 'S', 'E', 'D'};
  std::string first_address;
  std::string second_address;
  bool second_closed = false;
  bool first_saw_goodbye = false;
  {
    FarThread far(board, [&] {
      FarBoard first(port);
      first_address = first.address();
      // The boards joined at board time 0. The first board's packet waits for its
      // planned time, by which the second board has been turned away.
      first.plan(1 * kMillisecond);
      if (!first.serve_until([&] { return first.answered_fct(); })) {
        return;
      }
      PeerSocket second(port);
      second_address = second.address();
      std::array<std::uint8_t, 256> buffer;
      for (;;) {
        first.serve(1);
        const std::optional<std::size_t> got = second.receive(buffer, 1);
        if (got && *got == 0) {
          second_closed = true;
          break;
        }
        if (first.closed()) {
          return;
        }
      }
      first.send(token_bytes(LinkToken::characters(packet, PacketEnd::eop), 1 * kMillisecond));
      first.plan(wire::kNever);
      first.serve_until([] { return false; });
      first_saw_goodbye = first.saw_goodbye();
    });
    ASSERT_TRUE(board.run_until([&] { return board.controller().received() != nullptr; }));
    EXPECT_TRUE(board.cable().joined());
  }

  EXPECT_TRUE(second_closed);
  EXPECT_TRUE(first_saw_goodbye);
  EXPECT_EQ(0U, board.controller().stats().parity_err);
  EXPECT_EQ(0U, board.controller().stats().credit_err);
  const ReceivedPacket* received = board.controller().received();
  ASSERT_NE(nullptr, received);
  EXPECT_EQ(packet, received->data);
  EXPECT_FALSE(received->eep);
  // Not before its time: it left the first board at 1 ms.
  EXPECT_LE(1 * kMillisecond + kDelay, board.now());
  const std::vector<std::string> expected{
      board.listening_line(), "cable: joined by the receiving board at " + first_address + "\n",
      "cable: refused " + second_address + ": a peer is already joined\n"};
  EXPECT_EQ(expected, board.messages());
}

// ---- peers that go --------------------------------------------------------------------------

TEST(TcpCable, DropsAPeerThatFallsSilentAndTheNextPeerJoins) {
  CabledBoard board;
  ASSERT_TRUE(board.opened());
  const std::uint16_t port = board.port();
  std::atomic<bool> fall_silent = false;
  std::string silent_address;
  int keepalives_while_silent = 0;
  bool silent_closed = false;
  GoodPeer good;
  {
    FarThread far(board, [&] {
      {
        FarBoard silent(port);
        silent_address = silent.address();
        while (!fall_silent && !silent.closed()) {
          silent.serve(10);
        }
        // From here on it reads what the cable sends and says nothing at all.
        silent.mute = true;
        const int before = silent.keepalives();
        silent.serve_until([&] { return silent.closed(); });
        keepalives_while_silent = silent.keepalives() - before;
        silent_closed = silent.closed();
      }
      good = join_and_serve(port);
    });
    LinkController& controller = board.controller();
    ASSERT_TRUE(board.run_until([&] { return controller.link_state() == LinkState::run; }));
    fall_silent = true;
    const std::string fell_silent =
        "cable: the receiving board at " + silent_address + " fell silent\n";
    ASSERT_TRUE(board.run_until(
        [&] { return board.said(fell_silent) && controller.link_state() != LinkState::run; }));
    ASSERT_TRUE(board.run_until(
        [&] { return board.cable().joined() && controller.link_state() == LinkState::run; }));
  }

  EXPECT_TRUE(silent_closed);
  // The board spoke, once a second, while it heard nothing.
  EXPECT_LE(1, keepalives_while_silent);
  // The line fell silent as when a cable is pulled: no line error.
  const spw_stats& stats = board.controller().stats();
  EXPECT_EQ(0U, stats.parity_err);
  EXPECT_EQ(0U, stats.credit_err);
  EXPECT_EQ(1U, stats.disconnect_err);
  const std::vector<std::string> expected{
      board.listening_line(), "cable: joined by the receiving board at " + silent_address + "\n",
      "cable: the receiving board at " + silent_address + " fell silent\n",
      "cable: joined by the receiving board at " + good.address + "\n"};
  EXPECT_EQ(expected, board.messages());
  EXPECT_TRUE(good.saw_goodbye);
  EXPECT_FALSE(good.stream_error);
}

// A board with nothing pending at all (its link not started, so no link timer
// runs) sleeps on the cable alone once its first peer has gone; the next peer
// wakes it, is greeted and joins, though the board's time stands still.
TEST(TcpCable, ABoardWithNothingPendingTakesANewPeerAfterTheFirstHasGone) {
  CabledBoard board(/*link_start=*/false);
  ASSERT_TRUE(board.opened());
  const std::uint16_t port = board.port();
  std::string first_address;
  bool first_joined = false;
  bool first_closed = false;
  GoodPeer second;
  {
    FarThread far(board, [&] {
      {
        FarBoard first(port);
        first_address = first.address();
        first_joined = first.serve_until([&] { return first.heard_promise(); });
        first.leave();
        first_closed = first.closed();
      }
      second = join_and_serve(port);
    });
    ASSERT_TRUE(
        board.run_until([&] { return board.cable().joined() && board.messages().size() == 4; }));
  }

  EXPECT_TRUE(first_joined);
  EXPECT_TRUE(first_closed);
  const std::vector<std::string> expected{
      board.listening_line(), "cable: joined by the receiving board at " + first_address + "\n",
      "cable: the receiving board at " + first_address + " closed the connection\n",
      "cable: joined by the receiving board at " + second.address + "\n"};
  EXPECT_EQ(expected, board.messages());
  ASSERT_TRUE(second.cable_greeting.has_value());
  EXPECT_TRUE(second.saw_goodbye);
  EXPECT_FALSE(second.stream_error);
}

// A peer's token stamped well ahead is still to take effect when the peer closes:
// the newcomer that is waiting by then joins only once the board has run past it.
TEST(TcpCable, ANewcomerJoinsOnceTheTokensOfThePeerBeforeHaveTakenEffect) {
  constexpr BoardTime kAhead = 30 * kMillisecond;
  CabledBoard board;
  ASSERT_TRUE(board.opened());
  const std::uint16_t port = board.port();
  std::string first_address;
  std::optional<BoardTime> first_greeted_at;
  bool first_closed = false;
  GoodPeer second;
  {
    FarThread far(board, [&] {
      {
        FarBoard first(port);
        first_address = first.address();
        first.plans_ahead = kAhead;
        // Joined once the cable promises; then its NULLs again at its plan, and it goes.
        if (!first.serve_until([&] { return first.heard_promise(); })) {
          return;
        }
        first_greeted_at = first.cable_greeting()->time;
        first.plan(wire::kNever);
        first.send(token_bytes(LinkToken::nulls(), *first_greeted_at + kAhead));
        first.leave();
        first_closed = first.closed();
      }
      second = join_and_serve(port);
    });
    ASSERT_TRUE(board.run_until([&] {
      return board.cable().joined() && board.messages().size() == 4 &&
             board.controller().link_state() == LinkState::run;
    }));
  }

  EXPECT_TRUE(first_closed);
  const std::vector<std::string> expected{
      board.listening_line(), "cable: joined by the receiving board at " + first_address + "\n",
      "cable: the receiving board at " + first_address + " closed the connection\n",
      "cable: joined by the receiving board at " + second.address + "\n"};
  EXPECT_EQ(expected, board.messages());
  ASSERT_TRUE(first_greeted_at.has_value());
  ASSERT_TRUE(second.cable_greeting.has_value());
  EXPECT_LE(*first_greeted_at + kAhead + kDelay, second.cable_greeting->time);
  EXPECT_TRUE(second.saw_goodbye);
  EXPECT_FALSE(second.stream_error);
}

}  // namespace
}  // namespace board
