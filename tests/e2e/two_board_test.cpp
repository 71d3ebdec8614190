// Two boards as two processes: duolink-tx and duolink-rx joined by the TCP cable
// on the host's loopback, in either start order and in both clock modes, with a
// side killed and started again and a third board knocking while a pair is joined.
// Each side's console must show its set-up and then its passes of the send or
// receive loop as duolink shows them for the same packets, the packets' digits in
// turn with none missing or repeated.
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_runner.h"
#include "transcript.h"

namespace {

using board::testing::BackgroundDeliverable;
using board::testing::ProcessOptions;
using board::testing::run_deliverable;
using namespace duolink_e2e;

constexpr int kEndedBySigterm = 128 + SIGTERM;
constexpr int kEndedBySigkill = 128 + SIGKILL;

// A stop long after any test has ended: a side in virtual time that runs on alone
// is stopped by SIGTERM instead.
const char* const kNoStop = "--stop-at=1000000";

const char kWaitingForThePeer[] =
    "cable: waiting for the peer board; board time starts when it has joined\n";

std::string rx_setup() {
  return banner() + rx::until_first_start() + rx::from_link_up() + rx::receiving();
}
std::string tx_setup() { return banner() + tx::until_first_start() + tx::from_first_link_up(); }

// Each side's passes of its loop in a run of duolink, which shows both sides on one
// board: after the set-up, the transmit side's "Sending" and "Sleeping" lines and
// the receive side's packet lines and separator alternate.
struct DuolinkPasses {
  std::vector<std::string> transmit;
  std::vector<std::string> receive;
};

DuolinkPasses duolink_passes(const char* stop_at) {
  const auto run = run_deliverable("duolink", {"--clock=virtual", stop_at});
  const std::string setup = duolink_run(0);
  EXPECT_EQ(0u, run.out.rfind(setup, 0)) << run.out;
  std::vector<std::string> tx_lines;
  std::vector<std::string> rx_lines;
  for (std::size_t at = setup.size(); at < run.out.size();) {
    const std::size_t end = std::min(run.out.find('\n', at), run.out.size() - 1) + 1;
    const std::string line = run.out.substr(at, end - at);
    (line == tx::sending() || line == tx::sleeping() ? tx_lines : rx_lines).push_back(line);
    at = end;
  }
  DuolinkPasses passes;
  for (std::size_t i = 0; i + 2 <= tx_lines.size(); i += 2) {
    passes.transmit.push_back(tx_lines[i] + tx_lines[i + 1]);
  }
  for (std::size_t i = 0; i + 3 <= rx_lines.size(); i += 3) {
    passes.receive.push_back(rx_lines[i] + rx_lines[i + 1] + rx_lines[i + 2]);
  }
  return passes;
}

// duolink's passes, read once: twelve, so that the digits wrap from 9 to 0.
const DuolinkPasses& reference() {
  static const DuolinkPasses passes = duolink_passes("--stop-at=11.8");
  return passes;
}

// The digits `first`, `first` + 1, ... (after 9 comes 0), `count` of them.
std::string counting(int first, std::size_t count) {
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) {
    digits += static_cast<char>('0' + (first + static_cast<int>(i)) % 10);
  }
  return digits;
}

// Reads a side's console: `setup` exactly, then whole passes, each one of
// `candidates`; a run ended by a signal may stop inside a pass. Gives the index of
// the candidate of each pass, in order, or nothing (after a failure naming the
// place) when the console shows anything else.
std::optional<std::vector<std::size_t>> read_side(const std::string& out, const std::string& setup,
                                                  const std::vector<std::string>& candidates,
                                                  bool may_end_inside_a_pass) {
  if (out.rfind(setup, 0) != 0) {
    ADD_FAILURE() << "the set-up differs:\n" << out;
    return std::nullopt;
  }
  std::vector<std::size_t> seen;
  std::size_t at = setup.size();
  while (at < out.size()) {
    const std::string_view rest = std::string_view(out).substr(at);
    bool whole = false;
    bool partial = false;
    for (std::size_t i = 0; i < candidates.size() && !whole; ++i) {
      if (rest.substr(0, candidates[i].size()) == candidates[i]) {
        seen.push_back(i);
        at += candidates[i].size();
        whole = true;
      } else if (candidates[i].rfind(rest, 0) == 0) {
        partial = true;
      }
    }
    if (whole) {
      continue;
    }
    if (!(partial && may_end_inside_a_pass)) {
      ADD_FAILURE() << "after " << seen.size() << " passes, unexpected text:\n" << rest;
      return std::nullopt;
    }
    break;
  }
  return seen;
}

// The digits of the packets a receive side printed.
std::optional<std::string> received_digits(const std::string& out, bool may_end_inside_a_pass) {
  const std::vector<std::string> by_digit(reference().receive.begin(),
                                          reference().receive.begin() + 10);
  const auto seen = read_side(out, rx_setup(), by_digit, may_end_inside_a_pass);
  if (!seen) {
    return std::nullopt;
  }
  std::string digits;
  for (const std::size_t digit : *seen) {
    digits += static_cast<char>('0' + digit);
  }
  return digits;
}

// The passes of the send loop a transmit side printed.
std::optional<std::size_t> sent_passes(const std::string& out, bool may_end_inside_a_pass) {
  const auto seen = read_side(out, tx_setup(), {reference().transmit.at(0)}, may_end_inside_a_pass);
  if (!seen) {
    return std::nullopt;
  }
  return seen->size();
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The packets a receive side has printed whole: each pass ends with the digit's
// closing parenthesis and the separator under which the next read waits.
std::size_t whole_packets(const std::string& out) { return count_of(out, ")\n" + rx::receiving()); }

// Waits until the receive side has printed `count` more packets than `after`.
bool wait_for_packets(BackgroundDeliverable& rx, std::size_t count, std::size_t after = 0) {
  return rx.wait_until([&] { return whole_packets(rx.out()) >= after + count; });
}

// Whether `digits` count from 0 for at least `first` packets and then from 0 again
// for at least `then`, none missing or repeated within each count.
bool counts_again_from_zero(const std::string& digits, std::size_t first, std::size_t then) {
  for (std::size_t split = first; split + then <= digits.size(); ++split) {
    if (digits == counting(0, split) + counting(0, digits.size() - split)) {
      return true;
    }
  }
  return false;
}

// Waits until the board's standard error holds `text` `count` times.
bool wait_for_messages(BackgroundDeliverable& board, const std::string& text, std::size_t count) {
  return board.wait_until([&] { return count_of(board.err(), text) >= count; });
}

// The port of a board's "cable: listening on 127.0.0.1:PORT" line, or nothing
// (after a failure) when the board names no port it listens on.
std::string listening_port(BackgroundDeliverable& board) {
  const std::string line = "cable: listening on 127.0.0.1:";
  if (!board.wait_until([&] {
        const std::size_t at = board.err().find(line);
        return at != std::string::npos && board.err().find('\n', at) != std::string::npos;
      })) {
    ADD_FAILURE() << "no listening line:\n" << board.err();
    return "";
  }
  const std::size_t at = board.err().find(line) + line.size();
  const std::string port = board.err().substr(at, board.err().find('\n', at) - at);
  const bool a_port =
      !port.empty() && port.size() <= 5 &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      std::stoul(port) >= 1 && std::stoul(port) <= 65535;
  if (!a_port) {
    ADD_FAILURE() << "the listening line names no port:\n" << board.err();
    return "";
  }
  return port;
}

// A port that nothing listens on: bound to any free port and let go.
std::string free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0) {
    close(fd);
  }
  EXPECT_TRUE(bound);
  return std::to_string(ntohs(address.sin_port));
}

// How a pair is laid: which side starts first and which end of the cable listens.
enum class StartOrder {
  receiver_listens_first,
  transmitter_listens_first,
  transmitter_connects_first
};

struct Pair {
  std::optional<BackgroundDeliverable> rx;
  std::optional<BackgroundDeliverable> tx;
};

// Lays the pair; a failure here is fatal to the test (ASSERT_NO_FATAL_FAILURE): a
// side that never says where it listens leaves the other side nothing to reach.
void start_pair(Pair& pair, StartOrder order, const std::vector<std::string>& options) {
  auto with = [&](const std::string& cable) {
    std::vector<std::string> arguments = options;
    arguments.push_back(cable);
    return arguments;
  };
  switch (order) {
    case StartOrder::receiver_listens_first: {
      pair.rx.emplace("duolink-rx", with("--cable=listen:0"));
      const std::string port = listening_port(*pair.rx);
      ASSERT_NE("", port);
      pair.tx.emplace("duolink-tx", with("--cable=connect:" + port));
      break;
    }
    case StartOrder::transmitter_listens_first: {
      pair.tx.emplace("duolink-tx", with("--cable=listen:0"));
      const std::string port = listening_port(*pair.tx);
      ASSERT_NE("", port);
      pair.rx.emplace("duolink-rx", with("--cable=connect:" + port));
      break;
    }
    case StartOrder::transmitter_connects_first: {
      const std::string port = free_port();
      pair.tx.emplace("duolink-tx", with("--cable=connect:" + port));
      EXPECT_TRUE(pair.tx->wait_for_error("cable: connecting to 127.0.0.1:" + port))
          << pair.tx->err();
      pair.rx.emplace("duolink-rx", with("--cable=listen:" + port));
      break;
    }
  }
}

struct NamedOrder {
  StartOrder order;
  const char* name;
};

const NamedOrder kOrders[] = {
    {StartOrder::receiver_listens_first, "the receiving board listens, then the other connects"},
    {StartOrder::transmitter_listens_first,
     "the transmitting board listens, then the other connects"},
    {StartOrder::transmitter_connects_first,
     "the transmitting board connects before the receiving board listens"},
};

TEST(TwoBoard, InVirtualTimeEachSideShowsDuolinksPassesAndEveryRunTheSameBytes) {
  const std::string expected_digits = counting(0, reference().receive.size());
  ASSERT_EQ("012345678901", expected_digits);
  std::optional<std::string> first_rx;
  std::optional<std::string> first_tx;
  for (const NamedOrder& c : kOrders) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(start_pair(pair, c.order, {"--clock=virtual", "--stop-at=11.8"}));
    EXPECT_EQ(0, pair.rx->wait_for_exit()) << pair.rx->err();
    EXPECT_EQ(0, pair.tx->wait_for_exit()) << pair.tx->err();
    EXPECT_EQ(expected_digits, received_digits(pair.rx->out(), false));
    EXPECT_EQ(reference().transmit.size(), sent_passes(pair.tx->out(), false));
    // In virtual time each side holds its board time until the other has joined.
    EXPECT_NE(std::string::npos, pair.rx->err().find(kWaitingForThePeer)) << pair.rx->err();
    EXPECT_NE(std::string::npos, pair.tx->err().find(kWaitingForThePeer)) << pair.tx->err();
    EXPECT_NE(std::string::npos, pair.rx->err().find("cable: joined by the transmitting board at"))
        << pair.rx->err();
    EXPECT_NE(std::string::npos, pair.tx->err().find("cable: joined by the receiving board at"))
        << pair.tx->err();
    if (!first_rx) {
      first_rx = pair.rx->out();
      first_tx = pair.tx->out();
    } else {
      EXPECT_EQ(*first_rx, pair.rx->out());
      EXPECT_EQ(*first_tx, pair.tx->out());
    }
  }
}

// A board in virtual time whose peer never joins never starts its board time, so
// no --stop-at ends it: a wait for it gives up after its time-out, kills it and
// fails the test (the failure caught here), whether the board runs in the
// background or in the foreground.
TEST(TwoBoard, InVirtualTimeABoardWhosePeerNeverJoinsWaitsUntilTheWaitForItGivesUp) {
  constexpr std::chrono::seconds kShortTimeOut{1};
  BackgroundDeliverable rx("duolink-rx", {"--clock=virtual", "--stop-at=0.5", "--cable=listen:0"});
  ASSERT_NE("", listening_port(rx));
  int status = 0;
  EXPECT_NONFATAL_FAILURE(status = rx.wait_for_exit(kShortTimeOut), "and was killed");
  EXPECT_EQ(board::testing::timed_out, status);
  EXPECT_EQ("", rx.out());  // never booted
  EXPECT_NE(std::string::npos, rx.err().find(kWaitingForThePeer)) << rx.err();

  ProcessOptions options;
  options.time_out = kShortTimeOut;
  board::testing::ProcessResult result;
  EXPECT_NONFATAL_FAILURE(
      result = run_deliverable(
          "duolink-tx", {"--clock=virtual", "--stop-at=0.5", "--cable=connect:" + free_port()},
          options),
      "and was killed");
  EXPECT_EQ(board::testing::timed_out, result.exit_status);
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos, result.err.find(kWaitingForThePeer)) << result.err;
}

// In real time the boards are stopped by SIGTERM once packets flow, the receiving
// board first, wherever their consoles are at.
TEST(TwoBoard, InRealTimePacketsFlowInEitherStartOrderUntilSigterm) {
  for (const NamedOrder& c : kOrders) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_NO_FATAL_FAILURE(start_pair(pair, c.order, {"--clock=real"}));
    EXPECT_TRUE(wait_for_packets(*pair.rx, 3)) << pair.rx->out() << pair.rx->err();
    pair.rx->send_signal(SIGTERM);
    EXPECT_EQ(kEndedBySigterm, pair.rx->wait_for_exit()) << pair.rx->err();
    EXPECT_TRUE(pair.tx->wait_for_error("cable: the receiving board at")) << pair.tx->err();
    pair.tx->send_signal(SIGTERM);
    EXPECT_EQ(kEndedBySigterm, pair.tx->wait_for_exit()) << pair.tx->err();

    const auto digits = received_digits(pair.rx->out(), true);
    ASSERT_TRUE(digits);
    EXPECT_GE(digits->size(), 3u);
    EXPECT_EQ(counting(0, digits->size()), *digits);
    const auto sent = sent_passes(pair.tx->out(), true);
    ASSERT_TRUE(sent);
    EXPECT_GE(*sent, digits->size());
  }
}

// The receiving board dies while packets flow; a new one listens on its port. The
// transmitting board, which goes on counting, sends to the newcomer.
TEST(TwoBoard, AReceivingBoardKilledAndStartedAgainReceivesFromTheSurvivor) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(
      start_pair(pair, StartOrder::receiver_listens_first, {"--clock=virtual", kNoStop}));
  const std::string port = listening_port(*pair.rx);
  ASSERT_TRUE(wait_for_packets(*pair.rx, 3)) << pair.rx->err();
  pair.rx->send_signal(SIGKILL);
  EXPECT_EQ(kEndedBySigkill, pair.rx->wait_for_exit());
  ASSERT_TRUE(pair.tx->wait_for_error("closed the connection")) << pair.tx->err();
  const auto before = sent_passes(pair.tx->out(), true);

  BackgroundDeliverable newcomer("duolink-rx",
                                 {"--clock=virtual", kNoStop, "--cable=listen:" + port});
  EXPECT_TRUE(wait_for_packets(newcomer, 3)) << newcomer.err();
  newcomer.send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, newcomer.wait_for_exit()) << newcomer.err();
  EXPECT_TRUE(wait_for_messages(*pair.tx, "cable: joined by the receiving board at", 2))
      << pair.tx->err();
  // The newcomer, stopped by a signal, says goodbye as it halts.
  EXPECT_TRUE(wait_for_messages(*pair.tx, "has halted", 1)) << pair.tx->err();
  pair.tx->send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, pair.tx->wait_for_exit()) << pair.tx->err();

  const auto old_digits = received_digits(pair.rx->out(), true);
  const auto new_digits = received_digits(newcomer.out(), true);
  const auto after = sent_passes(pair.tx->out(), true);
  ASSERT_TRUE(old_digits && new_digits && before && after);
  EXPECT_EQ(counting(0, old_digits->size()), *old_digits);
  ASSERT_GE(new_digits->size(), 3u);
  // The newcomer's first packet is whichever the survivor sent next.
  EXPECT_EQ(counting((*new_digits)[0] - '0', new_digits->size()), *new_digits);
  // Every packet the newcomer printed left the survivor after it had joined.
  EXPECT_GE(*after, *before + new_digits->size());
}

// The transmitting board dies while packets flow; a new one connects to the
// receiving board, which has gone on waiting, and counts from 0 again.
TEST(TwoBoard, ATransmittingBoardKilledAndStartedAgainSendsToTheSurvivor) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(
      start_pair(pair, StartOrder::receiver_listens_first, {"--clock=virtual", kNoStop}));
  const std::string port = listening_port(*pair.rx);
  ASSERT_TRUE(wait_for_packets(*pair.rx, 3)) << pair.rx->err();
  pair.tx->send_signal(SIGKILL);
  EXPECT_EQ(kEndedBySigkill, pair.tx->wait_for_exit());
  ASSERT_TRUE(pair.rx->wait_for_error("closed the connection")) << pair.rx->err();
  const std::size_t before = whole_packets(pair.rx->out());

  BackgroundDeliverable newcomer("duolink-tx",
                                 {"--clock=virtual", kNoStop, "--cable=connect:" + port});
  EXPECT_TRUE(pair.rx->wait_until([&] {
    const auto digits = received_digits(pair.rx->out(), true);
    return digits && counts_again_from_zero(*digits, before, 3);
  })) << pair.rx->out();
  pair.rx->send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, pair.rx->wait_for_exit()) << pair.rx->err();
  EXPECT_TRUE(newcomer.wait_for_error("cable: the receiving board at")) << newcomer.err();
  newcomer.send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, newcomer.wait_for_exit()) << newcomer.err();
  EXPECT_EQ(2u, count_of(pair.rx->err(), "cable: joined by the transmitting board at"))
      << pair.rx->err();

  const auto digits = received_digits(pair.rx->out(), true);
  const auto old_sent = sent_passes(pair.tx->out(), true);
  const auto new_sent = sent_passes(newcomer.out(), true);
  ASSERT_TRUE(digits && old_sent && new_sent);
  EXPECT_TRUE(counts_again_from_zero(*digits, before, 3)) << *digits;
  EXPECT_GE(*new_sent, 3u);
}

// A third board that connects while the pair is joined is turned away, and the
// pair's packets go on in turn.
TEST(TwoBoard, ASecondConnectionWhileAPeerIsJoinedIsRefusedAndThePairGoesOn) {
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(
      start_pair(pair, StartOrder::receiver_listens_first, {"--clock=virtual", kNoStop}));
  const std::string port = listening_port(*pair.rx);
  ASSERT_TRUE(wait_for_packets(*pair.rx, 3)) << pair.rx->err();

  BackgroundDeliverable intruder("duolink-tx",
                                 {"--clock=virtual", kNoStop, "--cable=connect:" + port});
  EXPECT_TRUE(pair.rx->wait_for_error(": a peer is already joined")) << pair.rx->err();
  const std::size_t before = whole_packets(pair.rx->out());
  EXPECT_TRUE(wait_for_packets(*pair.rx, 3, before)) << pair.rx->err();
  intruder.send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, intruder.wait_for_exit()) << intruder.err();
  pair.rx->send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, pair.rx->wait_for_exit()) << pair.rx->err();
  pair.tx->send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, pair.tx->wait_for_exit()) << pair.tx->err();

  EXPECT_NE(std::string::npos, pair.rx->err().find("cable: refused 127.0.0.1:")) << pair.rx->err();
  EXPECT_EQ(1u, count_of(pair.rx->err(), "cable: joined by")) << pair.rx->err();
  // The board turned away never had a peer, so it never booted.
  EXPECT_EQ("", intruder.out());
  const auto digits = received_digits(pair.rx->out(), true);
  ASSERT_TRUE(digits);
  EXPECT_EQ(counting(0, digits->size()), *digits);
}

}  // namespace
