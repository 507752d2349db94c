/*
 * Turns request paths into file responses and relays a response's report of available data to the
 * handler set for it.
 */
#include "server/http_connection.h"

#include "server/http_file_response.h"

namespace tavrin::server {

std::optional<DocumentFile> HTTPConnection::fileForURI(std::string_view path) const {
  return openDocumentFile(config_.documentRoot, config_.documentRootDescriptor, path);
}

std::shared_ptr<HTTPResponse> HTTPConnection::httpResponseForMethod(std::string_view,
                                                                    std::string_view path) {
  return responseForFile(fileForURI(path));
}

std::shared_ptr<HTTPResponse> HTTPConnection::responseForFile(std::optional<DocumentFile> file) {
  // A null response stands for not found.
  if (!file) return nullptr;
  return std::make_shared<HTTPFileResponse>(std::move(*file));
}

void HTTPConnection::setAvailableDataHandler(std::function<void()> handler) {
  std::lock_guard lock(handlerLock_);
  availableDataHandler_ = std::move(handler);
}

void HTTPConnection::responseHasAvailableData() {
  std::function<void()> handler;
  {
    std::lock_guard lock(handlerLock_);
    // Called as a copy outside the lock, so a handler may set another one without deadlock.
    handler = availableDataHandler_;
  }
  if (handler) handler();
}

}  // namespace tavrin::server
