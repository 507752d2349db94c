#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/document_file.h"
#include "server/http_response.h"

namespace tavrin::server {

// A text file served with its template keys replaced: every name written between two
// separators (such as %%TIME%% with the separator "%%") that `replacements` holds is replaced
// by its value. Text between separators that names no key is sent as it stands, and its closing
// separator may still open the next key.
class HTTPDynamicFileResponse : public HTTPResponse {
 public:
  using Replacements = std::map<std::string, std::string, std::less<>>;

  // None when the file cannot be read.
  static std::unique_ptr<HTTPDynamicFileResponse> open(const DocumentFile& file,
                                                       std::string_view separator,
                                                       const Replacements& replacements);
  static std::string substitute(std::string_view text, std::string_view separator,
                                const Replacements& replacements);

  std::string_view contentType() const override { return contentType_; }
  uint64_t contentLength() const override { return body_.size(); }
  uint64_t offset() const override { return offset_; }
  void setOffset(uint64_t offset) override { offset_ = offset; }
  std::string_view readDataOfLength(size_t length) override;
  bool isDone() const override { return offset_ >= body_.size(); }

 private:
  HTTPDynamicFileResponse(std::string body, std::string_view contentType)
      : body_(std::move(body)), contentType_(contentType) {}

  std::string body_;
  std::string_view contentType_;
  uint64_t offset_ = 0;
};

}  // namespace tavrin::server
