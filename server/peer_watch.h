#pragma once
#include <string>

namespace tavrin::server {

// Tells whether the client of one TCP connection has closed its side. The connection is found
// among this process's sockets by its two endpoints, so the server library need not hand out
// its socket. The socket must stay open while the watch is used (the connection's own thread
// holds it open while it is inside a request).
class PeerWatch {
 public:
  PeerWatch(const std::string& localAddress, int localPort, const std::string& remoteAddress,
            int remotePort);

  // False when the socket was not found: the connection is then taken as open.
  bool found() const { return socket_ >= 0; }
  bool peerClosed() const;

 private:
  int socket_ = -1;
};

}  // namespace tavrin::server
