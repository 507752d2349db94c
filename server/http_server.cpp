#include "server/http_server.h"

#include <fcntl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_descriptor.h"
#include "platform/thread_name.h"
#include "server/connection_pool.h"
#include "server/delayed_queue.h"
#include "server/peer_watch.h"

namespace tavrin::server {

namespace {
// Enough threads for a browser's parallel connections at once; more start as connections open.
constexpr unsigned kMaximumConnectionThreads = 256;
constexpr size_t kKeepAliveRequests = 100000;

unsigned initialConnectionThreads() { return std::max(4u, std::thread::hardware_concurrency()); }

// More ranges than this in one request are answered with the whole body, which the standard
// allows; it keeps a request from asking for the same bytes thousands of times over.
constexpr size_t kMaximumRanges = 16;
constexpr uint64_t kInlineBodyLimit = 256 * 1024;

// Clips the requested byte ranges to a body of `length` bytes and drops those that lie past
// its end, as the standard asks. The library would otherwise send them as requested and
// announce more bytes than it sends. False when no range is left to send.
bool clipRanges(httplib::Ranges& ranges, uint64_t length) {
  if (ranges.size() > kMaximumRanges) {
    ranges.clear();
    return true;
  }
  const auto size = static_cast<ssize_t>(length);
  httplib::Ranges clipped;
  for (auto [first, last] : ranges) {
    if (first < 0) {
      // A suffix: the last `last` bytes.
      if (last <= 0 || size == 0) continue;
      clipped.emplace_back(size - std::min(last, size), size - 1);
      continue;
    }
    if (first >= size || (last >= 0 && last < first)) continue;
    clipped.emplace_back(first, last < 0 || last >= size ? size - 1 : last);
  }
  bool satisfiable = !clipped.empty() || ranges.empty();
  ranges = std::move(clipped);
  return satisfiable;
}

std::filesystem::path canonicalOrAsGiven(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : canonical;
}
}  // namespace

// The HTTP library's server, its threads, and the glue from its requests to the connection
// class.
struct HttpServer::Engine {
  Engine(HTTPConnectionFactory factory, std::filesystem::path documentRoot)
      : factory(std::move(factory)),
        documentRootDescriptor(::open(documentRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)),
        config{std::move(documentRoot), documentRootDescriptor.get(), delayedQueue} {
    server.new_task_queue = [] {
      return new ConnectionPool(initialConnectionThreads(), kMaximumConnectionThreads);
    };
    server.set_keep_alive_max_count(kKeepAliveRequests);
    // An idle kept-alive connection holds its thread this long; stopping the server waits for
    // them, so a short wait keeps quitting quick.
    server.set_keep_alive_timeout(1);
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          // Methods that may carry a body go through the routes below, which read the body first,
          // so that it is not taken for the next request on the connection.
          if (request.method != "GET" && request.method != "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
          respond(request, response);
          return httplib::Server::HandlerResponse::Handled;
        });
    auto route = [this](const httplib::Request& request, httplib::Response& response) {
      respond(request, response);
    };
    server.Post(".*", route).Put(".*", route).Patch(".*", route).Delete(".*", route);
    server.Options(".*", route);
  }

  ~Engine() {
    stopping = true;
    // stop() reaches only a server whose loop has begun; a server destroyed right after its
    // start would otherwise go on listening and the join would never return.
    while (!listenerEnded && !server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    if (listener.joinable()) listener.join();
  }

  void respond(const httplib::Request& request, httplib::Response& response) {
    // The library hands over its own request object as const, and applies its byte ranges to
    // whatever is answered; they are corrected here, and dropped for answers that are no file.
    httplib::Ranges& ranges = const_cast<httplib::Request&>(request).ranges;
    std::unique_ptr<HTTPConnection> connection = factory(config);
    std::shared_ptr<HTTPResponse> answer =
        connection->httpResponseForMethod(request.method, request.path);
    if (!answer) {
      ranges.clear();
      return notFound(response);
    }
    bool ready = !answer->delayResponseHeaders() || waitForHeaders(*connection, *answer, request);
    // The connection object serves this one request: it goes away now.
    answer->connectionDidClose();
    if (!ready) {
      ranges.clear();
      response.status = 503;
      response.set_header("Connection", "close");
      return;
    }
    if (!clipRanges(ranges, answer->contentLength())) return rangeNotSatisfiable(*answer, response);
    send(std::move(answer), response);
  }

  static void rangeNotSatisfiable(const HTTPResponse& answer, httplib::Response& response) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(answer.contentLength()));
    response.set_content("", std::string(answer.contentType()));
  }

  bool waitForHeaders(HTTPConnection& connection, HTTPResponse& answer,
                      const httplib::Request& request) {
    PeerWatch peer(request.local_addr, request.local_port, request.remote_addr,
                   request.remote_port);
    return connection.waitForResponseHeaders(answer, [&] { return stopping || peer.peerClosed(); });
  }

  static void notFound(httplib::Response& response) {
    response.status = 404;
    response.set_content("Not Found", "text/plain");
  }

  static void send(std::shared_ptr<HTTPResponse> answer, httplib::Response& response) {
    uint64_t length = answer->contentLength();
    std::string type(answer->contentType());
    if (length == 0) return response.set_content("", type);
    if (length <= kInlineBodyLimit) {
      // A small body goes out with the headers' write path, which skips the library's
      // per-chunk readiness check.
      std::string body;
      body.reserve(static_cast<size_t>(length));
      while (body.size() < length) {
        std::string_view data = answer->readDataOfLength(static_cast<size_t>(length) - body.size());
        if (data.empty()) break;
        body += data;
      }
      if (body.size() == length) return response.set_content(std::move(body), type);
      response.status = 500;
      return response.set_content("", type);
    }
    // The library sends the headers, then asks for the body from the offsets it needs: the
    // whole body, or the requested byte range.
    response.set_content_provider(static_cast<size_t>(length), type,
                                  [answer](size_t offset, size_t wanted, httplib::DataSink& sink) {
                                    answer->setOffset(offset);
                                    std::string_view data = answer->readDataOfLength(wanted);
                                    return !data.empty() && sink.write(data.data(), data.size());
                                  });
  }

  HTTPConnectionFactory factory;
  platform::FileDescriptor documentRootDescriptor;
  DelayedQueue delayedQueue;
  HTTPServerConfig config;
  httplib::Server server;
  std::atomic<bool> stopping{false};
  std::atomic<bool> listenerEnded{false};
  std::thread listener;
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
  auto engine = std::make_unique<Engine>(factory_, canonicalOrAsGiven(documentRoot_));
  errno = 0;
  int port = engine->server.bind_to_any_port(kListeningAddress);
  if (port <= 0) {
    int cause = errno;
    return std::string("cannot listen on ") + kListeningAddress +
           (cause ? std::string(": ") + std::strerror(cause) : std::string());
  }
  port_ = static_cast<uint16_t>(port);
  // The socket listens already: connections made before the loop below runs wait in its queue.
  engine->listener = std::thread([engine = engine.get()] {
    platform::setCurrentThreadName("HTTPServer");
    engine->server.listen_after_bind();
    engine->listenerEnded = true;
  });
  engine_ = std::move(engine);
  if (!type_.empty()) {
    std::string name = name_.empty() ? std::string(program_invocation_short_name) : name_;
    publishing_ = std::thread([this, type = type_, name = std::move(name), port = port_] {
      platform::setCurrentThreadName("HTTPPublishing");
      publisher_ = std::make_unique<ServicePublisher>(type, name, port);
    });
  }
  return std::nullopt;
}

const ServicePublisher* HttpServer::publisher() {
  if (publishing_.joinable()) publishing_.join();
  return publisher_.get();
}

}  // namespace tavrin::server
