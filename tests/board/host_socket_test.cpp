// The host's sockets and its wait, over the host's own loopback: listening,
// connecting, carrying bytes both ways, a peer that goes away, the failures a
// user can cause, and a wait that ends by its deadline or by a signal.
#include "host/host_socket.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/host_time.h"
#include "host_resolve.h"

namespace board {
namespace {

constexpr std::int64_t kMillisecond = 1'000'000;

bool has_ipv6_loopback() {
  const int fd = socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// The port at the end of "127.0.0.1:40123" or "[::1]:40123".
std::uint16_t port_of(const std::string& address) {
  return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

HostWaitResult wait_for(HostSocket& socket, bool read, bool write) {
  HostWaitItem item{.handle = socket.handle(), .want_read = read, .want_write = write};
  const HostWaitResult result = host_wait(std::span(&item, 1), std::nullopt);
  EXPECT_TRUE(result != HostWaitResult::ready || (read && item.readable) ||
              (write && item.writable));
  return result;
}

struct Connection {
  HostSocket listener;
  HostSocket client;
  HostSocket server;
};

// A listener on `host` and a connection to it, taken through host_wait as a
// board would.
Connection connect_on(const std::string& host) {
  Connection connection;
  std::string error;
  connection.listener = host_listen(host, 0, error);
  EXPECT_TRUE(connection.listener.valid()) << error;
  const std::string bound = host_local_address(connection.listener);
  connection.client = host_connect_start(host, port_of(bound), error);
  EXPECT_TRUE(connection.client.valid()) << error;
  EXPECT_EQ(wait_for(connection.listener, true, false), HostWaitResult::ready);
  connection.server = host_accept(connection.listener);
  EXPECT_TRUE(connection.server.valid());
  EXPECT_EQ(wait_for(connection.client, false, true), HostWaitResult::ready);
  EXPECT_TRUE(host_connect_finished(connection.client, error)) << error;
  EXPECT_EQ(host_peer_address(connection.client), bound);
  EXPECT_EQ(host_local_address(connection.client), host_peer_address(connection.server));
  return connection;
}

struct Loopback {
  const char* name;
  const char* host;
  std::vector<std::string> bound_hosts;  // what host_local_address may start with
  bool needs_ipv6;

  friend void PrintTo(const Loopback& loopback, std::ostream* out) { *out << loopback.host; }
};

class HostSocketOn : public testing::TestWithParam<Loopback> {
 protected:
  void SetUp() override {
    if (GetParam().needs_ipv6 && !has_ipv6_loopback()) {
      GTEST_SKIP() << "the host has no IPv6 loopback";
    }
  }
};

TEST_P(HostSocketOn, ListensOnTheAddressAskedForWithAPortOfItsOwn) {
  std::string error;
  const HostSocket listener = host_listen(GetParam().host, 0, error);
  ASSERT_TRUE(listener.valid()) << error;
  const std::string bound = host_local_address(listener);
  EXPECT_THAT(GetParam().bound_hosts, testing::Contains(bound.substr(0, bound.rfind(':'))))
      << bound;
  EXPECT_NE(port_of(bound), 0);
}

// Each side writes a block the other reads, both at once, through one wait for
// both sockets, as far as each socket takes bytes.
TEST_P(HostSocketOn, CarriesBytesBothWays) {
  Connection connection = connect_on(GetParam().host);
  ASSERT_TRUE(connection.server.valid() && connection.client.valid());
  struct Side {
    HostSocket* socket;
    std::vector<std::uint8_t> out;
    std::size_t sent = 0;
    std::vector<std::uint8_t> in;
  };
  constexpr std::size_t kBytes = 48 * 1024;
  Side sides[2] = {{&connection.client, {}, 0, {}}, {&connection.server, {}, 0, {}}};
  for (std::size_t i = 0; i < kBytes; ++i) {
    sides[0].out.push_back(static_cast<std::uint8_t>(i * 7));
    sides[1].out.push_back(static_cast<std::uint8_t>(i * 13 + 1));
  }
  const auto done = [&] { return sides[0].in.size() == kBytes && sides[1].in.size() == kBytes; };
  while (!done()) {
    HostWaitItem items[2];
    for (int i = 0; i < 2; ++i) {
      items[i] = {.handle = sides[i].socket->handle(),
                  .want_read = sides[i].in.size() < kBytes,
                  .want_write = sides[i].sent < kBytes};
    }
    ASSERT_EQ(host_wait(items, std::nullopt), HostWaitResult::ready);
    for (int i = 0; i < 2; ++i) {
      Side& side = sides[i];
      if (items[i].writable) {
        const std::ptrdiff_t put = host_write(*side.socket, std::span(side.out).subspan(side.sent));
        ASSERT_GE(put, 0);
        side.sent += static_cast<std::size_t>(put);
      }
      if (items[i].readable) {
        std::uint8_t chunk[4096];
        const std::ptrdiff_t got = host_read(*side.socket, chunk);
        ASSERT_GE(got, 0);
        side.in.insert(side.in.end(), chunk, chunk + got);
      }
    }
  }
  EXPECT_EQ(sides[1].in, sides[0].out);
  EXPECT_EQ(sides[0].in, sides[1].out);
  std::uint8_t spare[16];
  EXPECT_EQ(host_read(connection.client, spare), 0);
}

INSTANTIATE_TEST_SUITE_P(Loopback, HostSocketOn,
                         testing::Values(Loopback{"IPv4", "127.0.0.1", {"127.0.0.1"}, false},
                                         Loopback{"IPv6", "::1", {"[::1]"}, true},
                                         Loopback{
                                             "Name", "localhost", {"127.0.0.1", "[::1]"}, false}),
                         [](const testing::TestParamInfo<Loopback>& loopback) {
                           return std::string(loopback.param.name);
                         });

// The far end closes: a read says so, and writes, once the far end has
// refused them, fail rather than raise SIGPIPE (which would end this program).
TEST(HostSocket, PeerThatClosedGivesMinusOneToReadAndWrite) {
  Connection connection = connect_on("127.0.0.1");
  ASSERT_TRUE(connection.server.valid() && connection.client.valid());
  connection.server.close();
  EXPECT_FALSE(connection.server.valid());
  ASSERT_EQ(wait_for(connection.client, true, false), HostWaitResult::ready);
  std::uint8_t byte[1] = {0x42};
  EXPECT_EQ(host_read(connection.client, byte), -1);
  // The first write after the close may still be taken; the reset it draws
  // makes the next one fail.
  std::ptrdiff_t put = 0;
  for (int attempt = 0; attempt < 100 && put >= 0; ++attempt) {
    put = host_write(connection.client, byte);
  }
  EXPECT_EQ(put, -1);
}

TEST(HostSocket, ConnectToAPortNobodyListensOnFailsWithTheReason) {
  std::string error;
  std::uint16_t port = 0;
  {
    const HostSocket probe = host_listen("127.0.0.1", 0, error);
    ASSERT_TRUE(probe.valid()) << error;
    port = port_of(host_local_address(probe));
  }
  HostSocket client = host_connect_start("127.0.0.1", port, error);
  if (client.valid()) {
    ASSERT_EQ(wait_for(client, false, true), HostWaitResult::ready);
    EXPECT_FALSE(host_connect_finished(client, error));
  }
  EXPECT_EQ(error, std::string("cannot connect: ") + std::strerror(ECONNREFUSED));
}

// "localhost" names both loopbacks; a board that listens on one of them alone is
// reached by the first or the second attempt, whichever address the host lists
// first, and the attempt that goes to the other is refused.
TEST(HostSocket, AttemptsToANameWithTwoAddressesTakeEachInTurn) {
  std::string error;
  if (!has_ipv6_loopback() || host_resolve("localhost", 0, error).size() != 2) {
    GTEST_SKIP() << "localhost does not name both loopbacks here";
  }
  // A port free on both loopbacks: the IPv6 listener's, with 127.0.0.1 left unbound.
  HostSocket listener = host_listen("::1", 0, error);
  ASSERT_TRUE(listener.valid()) << error;
  const std::uint16_t port = port_of(host_local_address(listener));
  std::vector<bool> connected;
  for (std::size_t attempt = 0; attempt < 2; ++attempt) {
    HostSocket client = host_connect_start("localhost", port, error, attempt);
    bool through = false;
    if (client.valid() && wait_for(client, false, true) == HostWaitResult::ready) {
      through = host_connect_finished(client, error);
    }
    connected.push_back(through);
    if (through) {
      ASSERT_EQ(wait_for(listener, true, false), HostWaitResult::ready);
      EXPECT_TRUE(host_accept(listener).valid());
    }
  }
  EXPECT_THAT(connected, testing::UnorderedElementsAre(true, false));
}

TEST(HostSocket, ListenOnAPortInUseFailsWithTheReason) {
  std::string error;
  const HostSocket first = host_listen("127.0.0.1", 0, error);
  ASSERT_TRUE(first.valid()) << error;
  const HostSocket second = host_listen("127.0.0.1", port_of(host_local_address(first)), error);
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(error, std::string("cannot bind: ") + std::strerror(EADDRINUSE));
}

TEST(HostSocket, MovedSocketKeepsTheDescriptorAndTheSourceLetsGo) {
  std::string error;
  HostSocket first = host_listen("127.0.0.1", 0, error);
  ASSERT_TRUE(first.valid()) << error;
  const int handle = first.handle();
  HostSocket second = std::move(first);
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.handle(), handle);
  HostSocket third;
  third = std::move(second);
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(third.handle(), handle);
  third.close();
  EXPECT_FALSE(third.valid());
  EXPECT_EQ(fcntl(handle, F_GETFD), -1);
}

TEST(HostWait, NothingHappeningEndsAtTheDeadline) {
  std::string error;
  HostSocket listener = host_listen("127.0.0.1", 0, error);
  ASSERT_TRUE(listener.valid()) << error;
  HostWaitItem item{.handle = listener.handle(), .want_read = true};
  EXPECT_EQ(host_wait(std::span(&item, 1), host_monotonic_ns() + 5 * kMillisecond),
            HostWaitResult::deadline);
  EXPECT_FALSE(item.readable);
  EXPECT_EQ(host_wait({}, host_monotonic_ns() - 1), HostWaitResult::deadline);
  EXPECT_TRUE(host_sleep_until(host_monotonic_ns() + kMillisecond));
}

extern "C" void note_user_signal(int) {}

// Sends SIGUSR1 to the thread that made it, again and again until it goes, so
// that a signal that lands just before the wait starts is followed by one that
// lands in it.
class UserSignalSender final {
 public:
  UserSignalSender() : target_(pthread_self()) {
    struct sigaction action {};
    action.sa_handler = note_user_signal;
    sigemptyset(&action.sa_mask);
    EXPECT_EQ(sigaction(SIGUSR1, &action, &previous_), 0);
    sender_ = std::thread([this] {
      while (!stop_) {
        pthread_kill(target_, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~UserSignalSender() {
    stop_ = true;
    sender_.join();
    sigaction(SIGUSR1, &previous_, nullptr);
  }

 private:
  pthread_t target_;
  struct sigaction previous_ {};
  std::atomic<bool> stop_ = false;
  std::thread sender_;
};

TEST(HostWait, HandledSignalEndsEveryKindOfWait) {
  std::string error;
  HostSocket listener = host_listen("127.0.0.1", 0, error);
  ASSERT_TRUE(listener.valid()) << error;
  constexpr std::int64_t kHour = 3600 * 1000 * kMillisecond;
  const UserSignalSender sender;
  HostWaitItem item{.handle = listener.handle(), .want_read = true};
  EXPECT_EQ(host_wait({}, std::nullopt), HostWaitResult::signal);
  EXPECT_EQ(host_wait(std::span(&item, 1), std::nullopt), HostWaitResult::signal);
  EXPECT_EQ(host_wait(std::span(&item, 1), host_monotonic_ns() + kHour), HostWaitResult::signal);
  EXPECT_FALSE(item.readable);
  EXPECT_FALSE(host_sleep_until(host_monotonic_ns() + kHour));
  host_wait_for_signal();
}

}  // namespace
}  // namespace board
