// The host's TCP sockets (see host_socket.h).
#include "host/host_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "host/host_check.h"
#include "host_resolve.h"

namespace board {

namespace {

// What went wrong, in the caller's words, with the host's text for `code`.
std::string failure(const char* what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

// A new non-blocking socket for `address`, or invalid with `error`.
HostSocket open_socket(const HostAddress& address, std::string& error) {
  const int fd = socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = failure("cannot open a socket", errno);
  }
  return HostSocket(fd);
}

void set_option(const HostSocket& socket, int level, int option) {
  const int on = 1;
  BOARD_HOST_CHECK(setsockopt(socket.handle(), level, option, &on, sizeof on) == 0);
}

// "127.0.0.1:40123" or "[::1]:40123".
std::string format_address(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN];
  if (address.ss_family == AF_INET6) {
    const auto& inet6 = reinterpret_cast<const sockaddr_in6&>(address);
    BOARD_HOST_CHECK(inet_ntop(AF_INET6, &inet6.sin6_addr, host, sizeof host) != nullptr);
    return std::string("[") + host + "]:" + std::to_string(ntohs(inet6.sin6_port));
  }
  const auto& inet = reinterpret_cast<const sockaddr_in&>(address);
  BOARD_HOST_CHECK(inet_ntop(AF_INET, &inet.sin_addr, host, sizeof host) != nullptr);
  return std::string(host) + ":" + std::to_string(ntohs(inet.sin_port));
}

}  // namespace

HostSocket::HostSocket(int fd) : fd_(fd) {}

HostSocket::~HostSocket() { close(); }

HostSocket::HostSocket(HostSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HostSocket& HostSocket::operator=(HostSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void HostSocket::close() {
  if (fd_ >= 0) {
    // Linux frees the descriptor even when close reports an error, so it is not
    // retried; only a descriptor that was not open is a fault of the board's.
    BOARD_HOST_CHECK(::close(std::exchange(fd_, -1)) == 0 || errno != EBADF);
  }
}

HostSocket host_listen(const std::string& host, std::uint16_t port, std::string& error) {
  for (const HostAddress& address : host_resolve(host, port, error)) {
    HostSocket socket = open_socket(address, error);
    if (!socket.valid()) {
      continue;
    }
    // A board started again at once can listen on the port its last run used.
    set_option(socket, SOL_SOCKET, SO_REUSEADDR);
    if (bind(socket.handle(), address.get(), address.length) != 0) {
      error = failure("cannot bind", errno);
      continue;
    }
    if (listen(socket.handle(), 1) != 0) {
      error = failure("cannot listen", errno);
      continue;
    }
    error.clear();
    return socket;
  }
  return {};
}

std::string host_local_address(const HostSocket& socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  BOARD_HOST_CHECK(getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) ==
                   0);
  return format_address(address);
}

std::string host_peer_address(const HostSocket& socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The peer may reset the connection before anyone asks who it was.
    BOARD_HOST_CHECK(errno == ENOTCONN);
    return {};
  }
  return format_address(address);
}

HostSocket host_accept(HostSocket& listener) {
  const int fd = accept4(listener.handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Nothing pending, or a connection that failed before it was taken: Linux
    // reports the new connection's network errors here, to be treated as none.
    BOARD_HOST_CHECK(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                     errno == ECONNABORTED || errno == EPROTO || errno == ENETDOWN ||
                     errno == ENOPROTOOPT || errno == EHOSTDOWN || errno == ENONET ||
                     errno == EHOSTUNREACH || errno == EOPNOTSUPP || errno == ENETUNREACH);
    return {};
  }
  HostSocket socket(fd);
  set_option(socket, IPPROTO_TCP, TCP_NODELAY);
  return socket;
}

HostSocket host_connect_start(const std::string& host, std::uint16_t port, std::string& error,
                              std::size_t attempt) {
  std::vector<HostAddress> addresses = host_resolve(host, port, error);
  if (!addresses.empty()) {
    std::rotate(addresses.begin(),
                addresses.begin() + static_cast<std::ptrdiff_t>(attempt % addresses.size()),
                addresses.end());
  }
  for (const HostAddress& address : addresses) {
    HostSocket socket = open_socket(address, error);
    if (!socket.valid()) {
      continue;
    }
    set_option(socket, IPPROTO_TCP, TCP_NODELAY);
    if (connect(socket.handle(), address.get(), address.length) != 0 && errno != EINPROGRESS) {
      error = failure("cannot connect", errno);
      continue;
    }
    error.clear();
    return socket;
  }
  return {};
}

bool host_connect_finished(HostSocket& socket, std::string& error) {
  // A read gives back the error that ended the attempt, as SO_ERROR would; but a
  // read's error number is the host's own under an emulator too, where SO_ERROR's
  // value can come through untranslated. The peek leaves whatever the peer has
  // already sent where it is.
  std::uint8_t byte = 0;
  if (recv(socket.handle(), &byte, 1, MSG_PEEK) >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
    return true;
  }
  error = failure("cannot connect", errno);
  return false;
}

std::ptrdiff_t host_read(HostSocket& socket, std::span<std::uint8_t> into) {
  if (into.empty()) {
    return 0;
  }
  const ssize_t got = recv(socket.handle(), into.data(), into.size(), 0);
  if (got > 0) {
    return got;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return 0;
  }
  return -1;  // the peer closed the connection (0), or it failed
}

std::ptrdiff_t host_write(HostSocket& socket, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return 0;
  }
  const ssize_t put = send(socket.handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (put >= 0) {
    return put;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    return 0;
  }
  return -1;
}

}  // namespace board
