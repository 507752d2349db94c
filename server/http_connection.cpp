#include "server/http_connection.h"

#include <chrono>

#include "server/http_file_response.h"

namespace tavrin::server {

namespace {
// How often a held-back response looks whether its client has gone.
constexpr std::chrono::milliseconds kPeerCheckInterval{200};
}  // namespace

std::optional<DocumentFile> HTTPConnection::fileForURI(std::string_view path) const {
  return openDocumentFile(config_.documentRoot, config_.documentRootDescriptor, path);
}

std::shared_ptr<HTTPResponse> HTTPConnection::httpResponseForMethod(std::string_view,
                                                                    std::string_view path) {
  return responseForFile(fileForURI(path));
}

std::shared_ptr<HTTPResponse> HTTPConnection::responseForFile(std::optional<DocumentFile> file) {
  if (!file) return nullptr;
  return std::make_shared<HTTPFileResponse>(std::move(*file));
}

bool HTTPConnection::waitForResponseHeaders(HTTPResponse& response,
                                            const std::function<bool()>& peerClosed) {
  // The response's lock is never taken while this object's lock is held: the response reports
  // to this object while it holds its own.
  while (response.delayResponseHeaders()) {
    if (peerClosed()) {
      response.connectionDidClose();
      return false;
    }
    std::unique_lock lock(mutex_);
    dataAvailable_.wait_for(lock, kPeerCheckInterval, [this] { return hasAvailableData_; });
    hasAvailableData_ = false;
  }
  return true;
}

void HTTPConnection::responseHasAvailableData() {
  {
    std::lock_guard lock(mutex_);
    hasAvailableData_ = true;
  }
  dataAvailable_.notify_all();
}

}  // namespace tavrin::server
