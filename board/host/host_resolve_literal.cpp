// Resolves a host without the name service, for a statically linked board: a
// numeric IPv4 or IPv6 address, or "localhost", which is the host's loopback
// (127.0.0.1, then ::1).
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "host_resolve.h"

namespace board {

namespace {

HostAddress ipv4(const in_addr& host, std::uint16_t port) {
  HostAddress address;
  sockaddr_in inet{};
  inet.sin_family = AF_INET;
  inet.sin_port = htons(port);
  inet.sin_addr = host;
  std::memcpy(&address.address, &inet, sizeof inet);
  address.length = sizeof inet;
  return address;
}

HostAddress ipv6(const in6_addr& host, std::uint16_t port) {
  HostAddress address;
  sockaddr_in6 inet6{};
  inet6.sin6_family = AF_INET6;
  inet6.sin6_port = htons(port);
  inet6.sin6_addr = host;
  std::memcpy(&address.address, &inet6, sizeof inet6);
  address.length = sizeof inet6;
  return address;
}

}  // namespace

std::vector<HostAddress> host_resolve(const std::string& host, std::uint16_t port,
                                      std::string& error) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return {ipv4(v4, port)};
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    return {ipv6(v6, port)};
  }
  if (host == "localhost") {
    return {ipv4(in_addr{htonl(INADDR_LOOPBACK)}, port), ipv6(in6addr_loopback, port)};
  }
  error = "cannot resolve: a static build knows only numeric addresses and localhost";
  return {};
}

}  // namespace board
