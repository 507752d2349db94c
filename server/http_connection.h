#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "server/delayed_queue.h"
#include "server/document_file.h"
#include "server/http_response.h"

namespace tavrin::server {

// What every connection of one server shares.
struct HTTPServerConfig {
  // Canonical: no symbolic links, no "." or ".." steps.
  std::filesystem::path documentRoot;
  // A descriptor of the document root (O_PATH), below which files are opened; -1 when the
  // root could not be opened.
  int documentRootDescriptor;
  DelayedQueue& delayedQueue;
};

// The server's own connection class: it answers a request with the file that the request path
// names below the document root. A connection object serves one request on its connection's
// loop thread; subclasses choose other responses for some paths.
class HTTPConnection : public HTTPResponseListener {
 public:
  explicit HTTPConnection(const HTTPServerConfig& config) : config_(config) {}
  virtual ~HTTPConnection() = default;
  HTTPConnection(const HTTPConnection&) = delete;
  HTTPConnection& operator=(const HTTPConnection&) = delete;

  // `path` is the request path, already percent-decoded. None means not found.
  virtual std::shared_ptr<HTTPResponse> httpResponseForMethod(std::string_view method,
                                                              std::string_view path);

  // The server's own mapping of a request path to a file (see openDocumentFile).
  std::optional<DocumentFile> fileForURI(std::string_view path) const;

  // What to do when a response that holds its headers back has them ready: the server hands
  // the work back to the connection's loop. A report that comes before the handler is set is
  // not kept: the server asks the response again once the handler is in place. Any thread.
  void setAvailableDataHandler(std::function<void()> handler);
  // Any thread.
  void responseHasAvailableData() override;

  const HTTPServerConfig& config() const { return config_; }

 protected:
  // The server's own answer for a mapped file: the file itself, or none.
  static std::shared_ptr<HTTPResponse> responseForFile(std::optional<DocumentFile> file);

 private:
  const HTTPServerConfig& config_;
  std::mutex handlerLock_;
  std::function<void()> availableDataHandler_;
};

// Makes the connection object for each request.
using HTTPConnectionFactory =
    std::function<std::unique_ptr<HTTPConnection>(const HTTPServerConfig& config)>;

}  // namespace tavrin::server
