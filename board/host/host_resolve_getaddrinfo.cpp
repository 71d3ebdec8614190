// Resolves a host through the C library's getaddrinfo: numeric addresses and any
// name that the host's name service knows.
#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host_resolve.h"

namespace board {

namespace {

// Asks getaddrinfo for stream addresses of either IP family and copies each into a HostAddress in
// the order given, while this deleter lets a unique_ptr free the C list on every way out.
struct AddressListFree final {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::vector<HostAddress> host_resolve(const std::string& host, std::uint16_t port,
                                      std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, each address could come back once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (result != 0) {
    // EAI_SYSTEM leaves the real cause in errno; other codes have their own texts.
    error = std::string("cannot resolve: ") +
            (result == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(result));
    return {};
  }
  const std::unique_ptr<addrinfo, AddressListFree> list(found);
  std::vector<HostAddress> addresses;
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    HostAddress address;
    // Copied by value, since the list is freed on return.
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    addresses.push_back(address);
  }
  return addresses;
}

}  // namespace board
