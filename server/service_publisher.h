#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::server {

struct AvahiLibrary;

// Publishes one service through the Avahi daemon, on the loopback interface over IPv4 (one of
// the addresses the local server listens on), from Avahi's own thread. When no daemon can be
// reached, or its client library cannot be loaded, it says so once in the log and does nothing
// more; the server serves all the same.
class ServicePublisher {
 public:
  enum class State { Unavailable, Registering, Established, Failed };

  // Called from Avahi's thread with the host name the service is published under
  // ("machine.local") each time the daemon settles on one, and with "" while it changes.
  using HostNameHandler = std::function<void(const std::string&)>;

  ServicePublisher(std::string type, std::string name, uint16_t port,
                   HostNameHandler onHostName = {});
  // With the client library given: for tests, with one that could not be loaded.
  ServicePublisher(const AvahiLibrary& library, std::string type, std::string name, uint16_t port,
                   HostNameHandler onHostName = {});
  ~ServicePublisher();
  ServicePublisher(const ServicePublisher&) = delete;
  ServicePublisher& operator=(const ServicePublisher&) = delete;

  // Any thread.
  State state() const;
  // The name the service got (changed from the asked one after a name collision).
  std::string publishedName() const;
  // The host name the service is published under; empty until it is.
  std::string hostName() const;
  // Why publishing is unavailable or failed; empty otherwise.
  std::string problem() const;

 private:
  struct Avahi;
  void unavailable(std::string why);
  std::unique_ptr<Avahi> avahi_;
};

}  // namespace tavrin::server
