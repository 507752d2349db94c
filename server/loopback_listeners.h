#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"

namespace tavrin::server {

// One loopback address as the server listens on it.
struct LoopbackAddress {
  int family = AF_INET;  // AF_INET or AF_INET6
  std::string text;      // "127.0.0.1", "::1"
};

// A listening socket on one loopback address.
struct LoopbackListener {
  LoopbackAddress address;
  platform::FileDescriptor socket;
};

struct LoopbackListeners {
  uint16_t port = 0;
  std::vector<LoopbackListener> listeners;
  // Why nothing listens; empty when every listener is open.
  std::string error;
};

// Every loopback address that "localhost" names here: 127.0.0.1 and ::1, which resolvers
// answer for the name whatever the hosts file says, and any other loopback address that the
// system's resolver gives for it. IPv6 first, as clients try it first.
std::vector<LoopbackAddress> localhostAddresses();

// Listening sockets on every address of `addresses`, all on one port that the system assigns:
// when another socket holds the port on one of them, another port is chosen, until every
// address is this server's, so that no other process can answer on a name that the clients
// of this server use. An address that this system cannot bind at all (IPv6 switched off) is
// left out, since no one can listen there.
LoopbackListeners listenOnLoopback(const std::vector<LoopbackAddress>& addresses);

}  // namespace tavrin::server
