#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/http_response.h"
#include "platform/file_descriptor.h"

namespace tavrin::app {

// A file of the document root, read from its open descriptor as the server asks for it.
class HTTPFileResponse : public HTTPResponse {
 public:
  // None when the file cannot be opened as a regular file.
  static std::unique_ptr<HTTPFileResponse> open(const std::filesystem::path& path);

  std::string_view contentType() const override { return contentType_; }
  uint64_t contentLength() const override { return length_; }
  uint64_t offset() const override { return offset_; }
  void setOffset(uint64_t offset) override { offset_ = offset; }
  std::string_view readDataOfLength(size_t length) override;
  bool isDone() const override { return offset_ >= length_; }

 private:
  HTTPFileResponse(platform::FileDescriptor file, uint64_t length, std::string_view contentType);

  platform::FileDescriptor file_;
  uint64_t length_;
  uint64_t offset_ = 0;
  std::string_view contentType_;
  std::string buffer_;
};

}  // namespace tavrin::app
