#include "server/http_server.h"

#include <fcntl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>

#include "platform/file_descriptor.h"
#include "platform/thread_name.h"
#include "server/delayed_queue.h"
#include "server/event_loops.h"
#include "server/http_session.h"

namespace tavrin::server {

namespace {
using boost::asio::ip::tcp;

// When accepting fails for lack of descriptors or memory, the listener waits this long before
// it tries again, instead of spinning on a connection it cannot take.
constexpr std::chrono::milliseconds kAcceptBackoff{100};

std::filesystem::path canonicalOrAsGiven(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : canonical;
}

bool lacksResources(const boost::system::error_code& error) {
  int code = error.value();
  return error.category() == boost::system::system_category() &&
         (code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM);
}
}  // namespace

// The event loops, the listening sockets, and what the sessions share.
struct HttpServer::Engine {
  Engine(HTTPConnectionFactory factory, std::filesystem::path documentRoot, unsigned loopCount,
         uint16_t port, const std::vector<LoopbackAddress>& addresses)
      : factory(std::move(factory)),
        documentRootDescriptor(::open(documentRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        delayedQueue(std::make_unique<DelayedQueue>()),
        config{std::move(documentRoot), documentRootDescriptor.get(), *delayedQueue},
        hostNames(port, addresses),
        loops(loopCount) {}

  ~Engine() {
    loops.stop();
    // No held response reports to a session any more: the sessions go with the loops below.
    delayedQueue.reset();
    listeners.clear();
  }

  struct Listener {
    boost::asio::io_context& loop;
    tcp::acceptor acceptor;
    boost::asio::steady_timer backoff;
  };

  // Every loop accepts on its own copy of the listening socket and serves what it accepts:
  // a loop that is awake takes the next connection, as it measured faster on a busy machine
  // than handing connections to the loops in turn.
  void listen(LoopbackListener& bound) {
    tcp protocol = bound.address.family == AF_INET6 ? tcp::v6() : tcp::v4();
    for (size_t i = 0; i < loops.size(); ++i) {
      boost::asio::io_context& loop = loops.loop(i);
      int descriptor = i + 1 == loops.size() ? bound.socket.release()
                                             : ::fcntl(bound.socket.get(), F_DUPFD_CLOEXEC, 0);
      if (descriptor < 0) continue;
      listeners.push_back(std::make_unique<Listener>(Listener{
          loop, tcp::acceptor(loop, protocol, descriptor), boost::asio::steady_timer(loop)}));
      accept(*listeners.back());
    }
  }

  void accept(Listener& listener) {
    listener.acceptor.async_accept(listener.loop, [this, &listener](boost::system::error_code error,
                                                                    HttpSession::Socket socket) {
      if (error == boost::asio::error::operation_aborted) return;
      if (lacksResources(error)) {
        listener.backoff.expires_after(kAcceptBackoff);
        listener.backoff.async_wait([this, &listener](boost::system::error_code waited) {
          if (!waited) accept(listener);
        });
        return;
      }
      if (!error)
        std::make_shared<HttpSession>(std::move(socket), factory, config, hostNames)->start();
      accept(listener);
    });
  }

  HTTPConnectionFactory factory;
  platform::FileDescriptor documentRootDescriptor;
  std::unique_ptr<DelayedQueue> delayedQueue;
  HTTPServerConfig config;
  ServedHostNames hostNames;
  EventLoops loops;
  std::vector<std::unique_ptr<Listener>> listeners;
};

HttpServer::HttpServer()
    : factory_([](const HTTPServerConfig& config) {
        return std::make_unique<HTTPConnection>(config);
      }) {}

HttpServer::~HttpServer() {
  if (publishing_.joinable()) publishing_.join();
  publisher_.reset();
  engine_.reset();
}

void HttpServer::setConnectionClass(HTTPConnectionFactory factory) {
  factory_ = std::move(factory);
}

std::optional<std::string> HttpServer::start() {
  if (engine_) return "the server is already running";
  LoopbackListeners bound = listenOnLoopback(localhostAddresses());
  if (!bound.error.empty()) return bound.error;
  port_ = bound.port;
  for (const LoopbackListener& listener : bound.listeners) addresses_.push_back(listener.address);
  auto engine = std::make_unique<Engine>(factory_, canonicalOrAsGiven(documentRoot_), loopCount_,
                                         port_, addresses_);
  // The sockets listen already: connections made before the loops run wait in their queues.
  for (LoopbackListener& listener : bound.listeners) engine->listen(listener);
  engine->loops.start("HTTPServer");
  engine_ = std::move(engine);
  if (!type_.empty()) {
    std::string name = name_.empty() ? std::string(program_invocation_short_name) : name_;
    ServedHostNames& hostNames = engine_->hostNames;
    publishing_ =
        std::thread([this, type = type_, name = std::move(name), port = port_, &hostNames] {
          platform::setCurrentThreadName("HTTPPublishing");
          publisher_ = std::make_unique<ServicePublisher>(
              type, name, port, [&hostNames](const std::string& hostName) {
                hostNames.setPublishedHostName(hostName);
              });
        });
  }
  return std::nullopt;
}

std::vector<std::string> HttpServer::origins() const {
  if (port_ == 0) return {};
  std::string port = std::to_string(port_);
  std::vector<std::string> origins = {"http://localhost:" + port};
  for (const LoopbackAddress& address : addresses_) {
    std::string host = address.family == AF_INET6 ? "[" + address.text + "]" : address.text;
    origins.push_back("http://" + host + ":" + port);
  }
  return origins;
}

size_t HttpServer::loopCount() const { return engine_ ? engine_->loops.size() : 0; }

const ServicePublisher* HttpServer::publisher() {
  if (publishing_.joinable()) publishing_.join();
  return publisher_.get();
}

}  // namespace tavrin::server
