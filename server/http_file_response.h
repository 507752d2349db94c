#pragma once
#include <string>
#include <string_view>

#include "server/document_file.h"
#include "server/http_response.h"

namespace tavrin::server {

// A file of the document root, read from its open descriptor as the server asks for it.
class HTTPFileResponse : public HTTPResponse {
 public:
  explicit HTTPFileResponse(DocumentFile file);

  std::string_view contentType() const override { return contentType_; }
  uint64_t contentLength() const override { return file_.size; }
  uint64_t offset() const override { return offset_; }
  void setOffset(uint64_t offset) override { offset_ = offset; }
  std::string_view readDataOfLength(size_t length) override;
  bool isDone() const override { return offset_ >= file_.size; }
  int bodyFileDescriptor() const override { return file_.descriptor(); }

 private:
  DocumentFile file_;
  std::string_view contentType_;
  uint64_t offset_ = 0;
  std::string buffer_;
};

}  // namespace tavrin::server
