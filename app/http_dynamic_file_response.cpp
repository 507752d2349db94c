/*
 * Serves a text file with named placeholders filled in. open() reads the whole file, substitute()
 * replaces each known name standing between two separators, and readDataOfLength() hands out the
 * finished text piece by piece from offset_.
 */
#include "app/http_dynamic_file_response.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "app/mime_types.h"
#include "platform/file_descriptor.h"

namespace tavrin::app {

namespace {
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  // The checks run on the open descriptor, so the file tested is the file read; O_NOFOLLOW refuses
  // a path whose last step is a symbolic link.
  platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat status {};
  if (!file.valid() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t got = read(file.get(), chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(chunk, static_cast<size_t>(got));
  }
}
}  // namespace

std::unique_ptr<HTTPDynamicFileResponse> HTTPDynamicFileResponse::open(
    const std::filesystem::path& path, std::string_view separator,
    const Replacements& replacements) {
  std::optional<std::string> text = readRegularFile(path);
  if (!text) return nullptr;
  return std::unique_ptr<HTTPDynamicFileResponse>(new HTTPDynamicFileResponse(
      substitute(*text, separator, replacements), mimeTypeForPath(path)));
}

std::string HTTPDynamicFileResponse::substitute(std::string_view text, std::string_view separator,
                                                const Replacements& replacements) {
  std::string result;
  result.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    size_t open = text.find(separator, position);
    size_t close =
        open == std::string_view::npos ? open : text.find(separator, open + separator.size());
    // A separator without a partner ends the search; the rest is copied unchanged after the loop.
    if (close == std::string_view::npos) break;
    result.append(text, position, open - position);
    std::string_view name = text.substr(open + separator.size(), close - open - separator.size());
    auto value = replacements.find(name);
    if (value != replacements.end()) {
      result += value->second;
      // The search goes on behind the pair in `text`, so separators inside an inserted value are
      // not expanded.
      position = close + separator.size();
    } else {
      // An unknown name stays as text, but its closing separator is left to open the next pair.
      // With the separator "%%" and only b = 1 known, "a%%x%%b%%c" becomes "a%%x1c".
      result.append(text, open, close - open);
      position = close;
    }
  }
  result.append(text, position);
  return result;
}

std::string_view HTTPDynamicFileResponse::readDataOfLength(size_t length) {
  if (isDone()) return {};
  // The view points into body_ and copies nothing; substr cuts a length that reaches past the end.
  std::string_view data = std::string_view(body_).substr(static_cast<size_t>(offset_), length);
  offset_ += data.size();
  return data;
}

}  // namespace tavrin::app
