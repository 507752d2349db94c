/*
 * Serves a file piece by piece, reading each at the current offset into one buffer that later
 * calls overwrite.
 */
#include "server/http_file_response.h"

#include <unistd.h>

#include <algorithm>

#include "server/mime_types.h"

namespace tavrin::server {

namespace {
constexpr size_t kReadChunk = 256 * 1024;
}

HTTPFileResponse::HTTPFileResponse(DocumentFile file)
    : file_(std::move(file)), contentType_(mimeTypeForPath(file_.relative)) {}

std::string_view HTTPFileResponse::readDataOfLength(size_t length) {
  if (isDone()) return {};
  // With 100,000 bytes left and 300,000 asked for, wanted is 100,000.
  size_t wanted =
      static_cast<size_t>(std::min<uint64_t>({length, file_.size - offset_, kReadChunk}));
  buffer_.resize(std::max(buffer_.size(), wanted));
  ssize_t got = pread(file_.descriptor(), buffer_.data(), wanted, static_cast<off_t>(offset_));
  // On an error or a file cut short, offset_ stays put and isDone stays false.
  if (got <= 0) return {};
  offset_ += static_cast<uint64_t>(got);
  return std::string_view(buffer_.data(), static_cast<size_t>(got));
}

}  // namespace tavrin::server
