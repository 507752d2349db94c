#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/http_connection.h"
#include "server/loopback_listeners.h"
#include "server/service_publisher.h"

namespace tavrin::server {

// The embedded HTTP server: serves the document root over HTTP/1.1 (keep-alive, byte ranges,
// HEAD) on one event loop per core, choosing each response through its connection class, and
// publishes itself as a network service.
//
// It listens on loopback only, on every address that "localhost" names, all on one port that
// the system assigns at start: the served folder is then reachable from this computer alone,
// and no other process can answer for the server under the name its pages are loaded from.
// The service is published on the loopback interface, where it can be reached. It answers
// only requests that name it (ServedHostNames): a page of another site whose name has been
// rebound to a loopback address gets 421, and a request without a valid Host 400.
class HttpServer {
 public:
  HttpServer();
  // Stops serving and waits for the server's threads.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Settings; they take effect at start().
  void setConnectionClass(HTTPConnectionFactory factory);
  template <class Connection>
  void setConnectionClass() {
    setConnectionClass(
        [](const HTTPServerConfig& config) { return std::make_unique<Connection>(config); });
  }
  void setType(std::string type) { type_ = std::move(type); }
  // The published service name; by default the program's name.
  void setName(std::string name) { name_ = std::move(name); }
  void setDocumentRoot(std::filesystem::path documentRoot) {
    documentRoot_ = std::move(documentRoot);
  }
  const std::filesystem::path& documentRoot() const { return documentRoot_; }
  // The number of event loops; by default one per core that the process may run on.
  void setLoopCount(unsigned count) { loopCount_ = count; }

  // Starts listening and serving; the error's description when the server cannot listen.
  std::optional<std::string> start();
  // The port it listens on; 0 before a successful start.
  uint16_t listeningPort() const { return port_; }
  // The addresses it listens on, each on listeningPort(); empty before a successful start.
  const std::vector<LoopbackAddress>& listeningAddresses() const { return addresses_; }
  // The origins of the pages it serves: "http://localhost:PORT" and the origin of each
  // address it listens on; none before a successful start.
  std::vector<std::string> origins() const;
  // The number of event loops serving, once started.
  size_t loopCount() const;
  // The service publishing, once started with a service type; otherwise none. Publishing is
  // set up on a thread of its own, because reaching the Avahi daemon can take as long as the
  // system bus's time-out; this waits for it.
  const ServicePublisher* publisher();

 private:
  struct Engine;

  HTTPConnectionFactory factory_;
  std::string type_;
  std::string name_;
  std::filesystem::path documentRoot_;
  unsigned loopCount_ = 0;
  uint16_t port_ = 0;
  std::vector<LoopbackAddress> addresses_;
  std::unique_ptr<Engine> engine_;
  std::thread publishing_;
  std::unique_ptr<ServicePublisher> publisher_;
};

}  // namespace tavrin::server
