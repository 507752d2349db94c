#include "server/loopback_listeners.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrin::server {

namespace {
// Each try costs a few system calls; a port taken on one address by chance is rare, so this
// many tries fail only when something takes ports on purpose faster than they are handed out.
constexpr int kPortAttempts = 200;
constexpr int kBacklog = 1024;

bool isLoopback(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
  if (address->sa_family == AF_INET6)
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return false;
}

std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw =
      address->sa_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  inet_ntop(address->sa_family, raw, text, sizeof text);
  return text;
}

void addOnce(std::vector<LoopbackAddress>& addresses, LoopbackAddress address) {
  auto same = [&](const LoopbackAddress& known) { return known.text == address.text; };
  if (std::none_of(addresses.begin(), addresses.end(), same))
    addresses.push_back(std::move(address));
}

// Binds and listens on one address; the socket, or the failing call's errno.
struct Bound {
  platform::FileDescriptor socket;
  int error = 0;
};

Bound bindTo(const LoopbackAddress& address, uint16_t port) {
  Bound bound{platform::FileDescriptor(
      ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))};
  if (!bound.socket.valid()) return {{}, errno};
  int fd = bound.socket.get();
  int on = 1;
  // Lets a restarted application take its old port at once; it never lets a second socket
  // listen on the same address and port (that would take SO_REUSEPORT, which is not set).
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.family == AF_INET6) {
    // Only the IPv6 address itself: 127.0.0.1 has a socket of its own.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    inet_pton(AF_INET6, address.text.c_str(), &v6.sin6_addr);
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    inet_pton(AF_INET, address.text.c_str(), &v4.sin_addr);
    length = sizeof v4;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, kBacklog) != 0)
    return {{}, errno};
  return bound;
}

uint16_t boundPort(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port);
}

// The address cannot exist on this system: no socket can listen on it.
bool unavailable(int error) { return error == EADDRNOTAVAIL || error == EAFNOSUPPORT; }

std::string describe(const LoopbackAddress& address, int error) {
  return "cannot listen on " + address.text + ": " + std::strerror(error);
}

// One try: the first usable address gets a port from the system, the others must get the
// same one. Empty listeners and no error when the port was taken on some address.
LoopbackListeners tryOnePort(const std::vector<LoopbackAddress>& addresses) {
  LoopbackListeners result;
  for (const LoopbackAddress& address : addresses) {
    Bound bound = bindTo(address, result.port);
    if (bound.error == EADDRINUSE && result.port != 0) return {};
    if (unavailable(bound.error)) continue;
    if (bound.error != 0) return {0, {}, describe(address, bound.error)};
    if (result.port == 0) result.port = boundPort(bound.socket.get());
    result.listeners.push_back({address, std::move(bound.socket)});
  }
  if (result.listeners.empty()) result.error = "no loopback address can be listened on";
  return result;
}
}  // namespace

std::vector<LoopbackAddress> localhostAddresses() {
  std::vector<LoopbackAddress> addresses = {{AF_INET6, "::1"}, {AF_INET, "127.0.0.1"}};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return addresses;
  for (addrinfo* entry = found; entry; entry = entry->ai_next)
    if (isLoopback(entry->ai_addr))
      addOnce(addresses, {entry->ai_family, addressText(entry->ai_addr)});
  freeaddrinfo(found);
  return addresses;
}

LoopbackListeners listenOnLoopback(const std::vector<LoopbackAddress>& addresses) {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    LoopbackListeners result = tryOnePort(addresses);
    if (!result.listeners.empty() || !result.error.empty()) return result;
  }
  return {0, {}, "no port is free on every loopback address"};
}

}  // namespace tavrin::server
