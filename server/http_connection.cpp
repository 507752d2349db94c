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
  if (!file) return nullptr;
  return std::make_shared<HTTPFileResponse>(std::move(*file));
}

void HTTPConnection::responseHasAvailableData() {
  if (availableDataHandler_) availableDataHandler_();
}

}  // namespace tavrin::server
