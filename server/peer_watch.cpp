/*
 * Finds this process's own socket between two endpoints by going through its open descriptors,
 * then polls that socket without waiting to learn whether the other side hung up. The search runs
 * once, in the constructor, and later queries use the descriptor number it found. That number is
 * only borrowed: nothing here closes it.
 */
#include "server/peer_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tavrin::server {

namespace {
struct Endpoint {
  std::string address;
  int port = -1;
};

// Addresses are compared as text, so the wanted one must be spelled as inet_ntop writes it: "::1"
// matches, "0:0:0:0:0:0:0:1" does not.
bool sameEndpoint(const sockaddr_storage& socketAddress, const Endpoint& wanted) {
  char text[INET6_ADDRSTRLEN] = {};
  int port = -1;
  if (socketAddress.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(socketAddress);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (socketAddress.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(socketAddress);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  } else {
    return false;
  }
  return port == wanted.port && wanted.address == text;
}

bool socketJoins(int descriptor, const Endpoint& local, const Endpoint& remote) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  if (!sameEndpoint(address, local)) return false;
  // getsockname left the size of the address it wrote here; getpeername needs the full buffer size
  // again.
  length = sizeof address;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
  return sameEndpoint(address, remote);
}

int findSocket(const Endpoint& local, const Endpoint& remote) {
  std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("/proc/self/fd"), closedir);
  if (!folder) return -1;
  while (dirent* entry = readdir(folder.get())) {
    char* end = nullptr;
    long descriptor = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers.
    if (end == entry->d_name || *end != '\0') continue;
    // Descriptors that are not sockets fail in getsockname and are passed over.
    if (socketJoins(static_cast<int>(descriptor), local, remote))
      return static_cast<int>(descriptor);
  }
  return -1;
}
}  // namespace

PeerWatch::PeerWatch(const std::string& localAddress, int localPort,
                     const std::string& remoteAddress, int remotePort)
    : socket_(findSocket({localAddress, localPort}, {remoteAddress, remotePort})) {}

bool PeerWatch::peerClosed() const {
  if (socket_ < 0) return false;
  // Only hang-ups count: a client may already have sent its next request on this connection.
  pollfd watched{socket_, POLLRDHUP, 0};
  // The zero timeout makes poll return at once. A failed poll also counts as still open.
  if (poll(&watched, 1, 0) <= 0) return false;
  // POLLHUP and POLLERR are reported without being asked for.
  return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace tavrin::server
