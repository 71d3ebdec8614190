// Turning a host's name or numeric address and a port into the socket addresses
// to try, in order. Two variants, chosen by the build: getaddrinfo, and for a
// statically linked board, whose C library would need its shared name-service
// modules at run time for getaddrinfo, a resolver of numeric addresses and
// "localhost" alone.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace board {

struct HostAddress final {
  sockaddr_storage address{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// The TCP addresses of `host` on `port`; empty with `error` when there are none.
std::vector<HostAddress> host_resolve(const std::string& host, std::uint16_t port,
                                      std::string& error);

}  // namespace board
