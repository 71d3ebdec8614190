// The host's TCP sockets (see host_socket.h).
#include "host/host_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "host/host_check.h"

namespace board {

namespace {

// What went wrong, in the caller's words, with the host's text for `code`.
std::string failure(const char* what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

struct AddressListFree final {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// The addresses of `host` for a TCP socket on `port`; empty with `error` when it
// has none.
AddressList resolve(const std::string& host, std::uint16_t port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (result != 0) {
    error = result == EAI_SYSTEM ? failure("cannot resolve", errno)
                                 : std::string("cannot resolve: ") + gai_strerror(result);
    return nullptr;
  }
  return AddressList(list);
}

// A new non-blocking socket for `address`, or invalid with `error`.
HostSocket open_socket(const addrinfo& address, std::string& error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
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
std::string format_address(const sockaddr_storage& address, socklen_t length) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  BOARD_HOST_CHECK(getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host,
                               sizeof host, port, sizeof port,
                               NI_NUMERICHOST | NI_NUMERICSERV) == 0);
  if (address.ss_family == AF_INET6) {
    return std::string("[") + host + "]:" + port;
  }
  return std::string(host) + ":" + port;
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
  const AddressList addresses = resolve(host, port, error);
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    HostSocket socket = open_socket(*address, error);
    if (!socket.valid()) {
      continue;
    }
    // A board started again at once can listen on the port its last run used.
    set_option(socket, SOL_SOCKET, SO_REUSEADDR);
    if (bind(socket.handle(), address->ai_addr, address->ai_addrlen) != 0) {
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
  return format_address(address, length);
}

std::string host_peer_address(const HostSocket& socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The peer may reset the connection before anyone asks who it was.
    BOARD_HOST_CHECK(errno == ENOTCONN);
    return {};
  }
  return format_address(address, length);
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

HostSocket host_connect_start(const std::string& host, std::uint16_t port, std::string& error) {
  const AddressList addresses = resolve(host, port, error);
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    HostSocket socket = open_socket(*address, error);
    if (!socket.valid()) {
      continue;
    }
    set_option(socket, IPPROTO_TCP, TCP_NODELAY);
    if (connect(socket.handle(), address->ai_addr, address->ai_addrlen) != 0 &&
        errno != EINPROGRESS) {
      error = failure("cannot connect", errno);
      continue;
    }
    error.clear();
    return socket;
  }
  return {};
}

bool host_connect_finished(HostSocket& socket, std::string& error) {
  int code = 0;
  socklen_t length = sizeof code;
  BOARD_HOST_CHECK(getsockopt(socket.handle(), SOL_SOCKET, SO_ERROR, &code, &length) == 0);
  if (code != 0) {
    error = failure("cannot connect", code);
    return false;
  }
  return true;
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
