// The host's TCP sockets, through which a board reaches a board in another
// process: listening, accepting, connecting, and reading and writing without
// ever blocking. host_wait (host_time.h) waits for them. Failures that a user
// can cause (a name that does not resolve, a port in use, a peer that is not
// there or goes away) are reported to the caller; any other failed host call
// stops the board loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace board {

// An owned non-blocking TCP socket, listening or connected; closes on destruction.
class HostSocket final {
 public:
  HostSocket() = default;
  explicit HostSocket(int fd);
  ~HostSocket();
  HostSocket(HostSocket&& other) noexcept;
  HostSocket& operator=(HostSocket&& other) noexcept;
  HostSocket(const HostSocket&) = delete;
  HostSocket& operator=(const HostSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  int handle() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

// `host` is a numeric IPv4 or IPv6 address (without brackets) or a name such as
// "localhost"; the first of its addresses that works is taken. On failure the
// socket is invalid and `error` says why in a short lowercase phrase that ends in
// the host's own text for the failure.
HostSocket host_listen(const std::string& host, std::uint16_t port, std::string& error);

// Where the socket is bound, and whom it is connected to: "127.0.0.1:40123" or
// "[::1]:40123". The peer's address is empty when the connection has already
// been reset.
std::string host_local_address(const HostSocket& socket);
std::string host_peer_address(const HostSocket& socket);

// Takes one pending connection; invalid when none is pending.
HostSocket host_accept(HostSocket& listener);

// Starts connecting; host_wait then says when the socket is writable, and
// host_connect_finished whether it got through. Invalid with `error` when it fails
// at once. Of a name with several addresses, attempt N starts with the N-th (in
// turn), so that one that is refused only later, once the connection is under
// way, does not hide the others from a caller that tries again.
HostSocket host_connect_start(const std::string& host, std::uint16_t port, std::string& error,
                              std::size_t attempt = 0);
// After the socket became writable: true when it is connected; false with `error`
// when it is not.
bool host_connect_finished(HostSocket& socket, std::string& error);

// The bytes read (> 0); 0 when nothing is there now; -1 when the peer closed the
// connection or it failed.
std::ptrdiff_t host_read(HostSocket& socket, std::span<std::uint8_t> into);
// The bytes the socket took, 0 when its buffer is full; -1 when the connection is
// gone. A write to a peer that has gone never raises SIGPIPE.
std::ptrdiff_t host_write(HostSocket& socket, std::span<const std::uint8_t> bytes);

}  // namespace board
