/*
 * Reads a regular file in pieces from one open descriptor. open() fixes the length from fstat, and
 * readDataOfLength() serves from offset_ up to that length through a buffer that is used again for
 * each piece.
 */
#include "app/http_file_response.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/mime_types.h"

namespace tavrin::app {

namespace {
constexpr size_t kReadChunk = 256 * 1024;
}

std::unique_ptr<HTTPFileResponse> HTTPFileResponse::open(const std::filesystem::path& path) {
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat status {};
  if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  return std::unique_ptr<HTTPFileResponse>(new HTTPFileResponse(
      std::move(file), static_cast<uint64_t>(status.st_size), mimeTypeForPath(path)));
}

HTTPFileResponse::HTTPFileResponse(platform::FileDescriptor file, uint64_t length,
                                   std::string_view contentType)
    : file_(std::move(file)), length_(length), contentType_(contentType) {}

std::string_view HTTPFileResponse::readDataOfLength(size_t length) {
  if (isDone()) return {};
  // isDone() was false, so the subtraction cannot wrap. A file of 300000 bytes asked for at once
  // gives 262144 and then 37856 bytes.
  size_t wanted = static_cast<size_t>(std::min<uint64_t>({length, length_ - offset_, kReadChunk}));
  // Resizing and refilling the buffer ends the life of the view returned by the previous call.
  buffer_.resize(std::max(buffer_.size(), wanted));
  ssize_t got = pread(file_.get(), buffer_.data(), wanted, static_cast<off_t>(offset_));
  // An empty view with isDone() still false means that nothing could be read; offset_ stays where
  // it was.
  if (got <= 0) return {};
  offset_ += static_cast<uint64_t>(got);
  return std::string_view(buffer_.data(), static_cast<size_t>(got));
}

}  // namespace tavrin::app
