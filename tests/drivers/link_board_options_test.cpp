// The link options of the deliverables' command line, run as processes: how many
// link controllers the board carries and which cable joins them, and the start-up
// failure of a board whose configured semaphores are too few for its controllers
// or that cannot listen where its cable says.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using board::testing::BackgroundDeliverable;
using board::testing::run_deliverable;

constexpr int kUsageExitStatus = 2;
constexpr int kFatalExitStatus = 3;
constexpr int kEndedBySigterm = 128 + SIGTERM;

// A listening socket of the test's own on a loopback address, on a free port.
class Listener final {
 public:
  Listener(int family, const sockaddr* address, socklen_t length)
      : fd_(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_storage bound{};
    socklen_t bound_length = sizeof bound;
    listening_ = fd_ >= 0 && bind(fd_, address, length) == 0 && listen(fd_, 1) == 0 &&
                 getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0;
    if (listening_) {
      port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                      : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
  }
  ~Listener() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool listening() const { return listening_; }
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_;
  bool listening_ = false;
  unsigned port_ = 0;
};

Listener ipv4_loopback_listener() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return Listener(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

struct UsageCase {
  const char* program;
  std::vector<std::string> arguments;
};

TEST(LinkBoardOptions, ALoopCableWithFewerThanTwoControllersIsAUsageError) {
  const UsageCase cases[] = {
      {"duolink", {"--cable=loop", "--spw-controllers=1"}},
      {"duolink", {"--spw-controllers=0", "--cable=loop"}},
      {"duolink-tx", {"--cable=loop"}},  // duolink-tx carries one controller
  };
  for (const UsageCase& c : cases) {
    const auto result = run_deliverable(c.program, c.arguments);
    EXPECT_EQ(kUsageExitStatus, result.exit_status) << c.program << " " << c.arguments[0];
    EXPECT_EQ(std::string(c.program) +
                  ": --cable=loop needs two link controllers (--spw-controllers=2 or more)\n"
                  "Try --help\n",
              result.err);
    EXPECT_EQ("", result.out);
  }
}

// duolink's own loop gives way to a single controller: the board runs, and the
// receive side finds no "/dev/vlink1" (errno 2, ENOENT).
TEST(LinkBoardOptions, TheDefaultLoopGivesWayToASingleController) {
  const auto result =
      run_deliverable("duolink", {"--spw-controllers=1", "--clock=virtual", "--stop-at=2"});
  EXPECT_NE(kUsageExitStatus, result.exit_status) << result.err;
  EXPECT_NE(std::string::npos,
            result.out.find("Opening /dev/vlink1: Failed to open /dev/vlink1, errno: 2, ret: -1\n"))
      << result.out;
}

// duolink-tx looped to a second controller of its own: nothing opens that
// controller, so its link never starts and the transmit side stays at bring-up.
TEST(LinkBoardOptions, ALoopOnTheTransmittingBoardNeedsItsSecondController) {
  const auto result = run_deliverable(
      "duolink-tx", {"--spw-controllers=2", "--cable=loop", "--clock=virtual", "--stop-at=2"});
  EXPECT_EQ(0, result.exit_status) << result.err;
  EXPECT_NE(std::string::npos, result.out.find("Trying to bring link up\n")) << result.out;
  EXPECT_EQ(std::string::npos, result.out.find("Link is up")) << result.out;
}

// The configuration reserves four semaphores, two for each of two controllers:
// a third controller stops the board at start-up, before Init prints its banner.
TEST(LinkBoardOptions, AThirdControllerStopsTheBoardAtStartUp) {
  const auto result =
      run_deliverable("duolink", {"--spw-controllers=3", "--clock=virtual", "--stop-at=2"});
  EXPECT_EQ(kFatalExitStatus, result.exit_status);
  EXPECT_EQ("", result.out);
  EXPECT_EQ(0u, result.err.rfind("SpaceWire link driver: cannot create the wait semaphores of "
                                 "/dev/vlink2: 3 link controllers need 6 semaphores and the "
                                 "configuration allows 4\n",
                                 0))
      << result.err;
}

// A port that another process listens on cannot be the board's: the board says
// where it could not listen and why, and exits with the fatal status unbooted.
TEST(LinkBoardOptions, ABoardThatCannotListenOnItsPortExitsWithTheFatalStatus) {
  const Listener taken = ipv4_loopback_listener();
  ASSERT_TRUE(taken.listening()) << std::strerror(errno);
  const auto result = run_deliverable(
      "duolink-rx", {"--clock=virtual", "--stop-at=2", "--cable=listen:127.0.0.1:" + taken.port()});
  EXPECT_EQ(kFatalExitStatus, result.exit_status) << result.err;
  EXPECT_EQ("", result.out);
  EXPECT_NE(std::string::npos,
            result.err.find("cable: cannot listen on 127.0.0.1:" + taken.port() +
                            ": cannot bind: " + std::strerror(EADDRINUSE) + "\n"))
      << result.err;
}

// duolink-tx with no cable option reaches for duolink-rx's default port and says
// so. No test listens there; whether or not some other board does, the board is
// stopped by SIGTERM once it has said where it connects.
TEST(LinkBoardOptions, TheTransmittingBoardConnectsToTheDefaultPortWhenNoCableIsGiven) {
  BackgroundDeliverable tx("duolink-tx", {"--clock=virtual"},
                           board::testing::DefaultCable::deliverables_own);
  EXPECT_TRUE(tx.wait_for_error("cable: connecting to 127.0.0.1:47100\n")) << tx.err();
  tx.send_signal(SIGTERM);
  EXPECT_EQ(kEndedBySigterm, tx.wait_for_exit()) << tx.err();
}

// A board listens on the IPv6 loopback where the host has one, names its port in
// brackets, and a board that connects there joins it.
TEST(LinkBoardOptions, ABoardListensOnTheIpv6LoopbackInBrackets) {
  {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const Listener probe(AF_INET6, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (!probe.listening()) {
      GTEST_SKIP() << "this host cannot listen on ::1: " << std::strerror(errno);
    }
  }
  BackgroundDeliverable rx("duolink-rx",
                           {"--clock=virtual", "--stop-at=2", "--cable=listen:[::1]:0"});
  const std::string line = "cable: listening on [::1]:";
  ASSERT_TRUE(rx.wait_until([&] {
    const std::size_t at = rx.err().find(line);
    return at != std::string::npos && rx.err().find('\n', at) != std::string::npos;
  })) << rx.err();
  const std::size_t at = rx.err().find(line) + line.size();
  const std::string port = rx.err().substr(at, rx.err().find('\n', at) - at);
  ASSERT_FALSE(port.empty());
  ASSERT_EQ(std::string::npos, port.find_first_not_of("0123456789")) << rx.err();
  ASSERT_NE("0", port);

  BackgroundDeliverable tx("duolink-tx",
                           {"--clock=virtual", "--stop-at=2", "--cable=connect:[::1]:" + port});
  EXPECT_EQ(0, rx.wait_for_exit()) << rx.err();
  EXPECT_EQ(0, tx.wait_for_exit()) << tx.err();
  EXPECT_NE(std::string::npos, tx.err().find("cable: connecting to [::1]:" + port + "\n"))
      << tx.err();
  EXPECT_NE(std::string::npos, rx.err().find("cable: joined by the transmitting board at [::1]:"))
      << rx.err();
}

}  // namespace
