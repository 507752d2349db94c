/*
 * Loads a whole text file into memory, replaces its template keys in one pass and serves the
 * result from there. Since open substitutes before it builds the response, lengths and offsets
 * count bytes of the finished text, not of the file.
 */
#include "server/http_dynamic_file_response.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "server/mime_types.h"

namespace tavrin::server {

namespace {
std::optional<std::string> readWhole(const DocumentFile& file) {
  std::string text(static_cast<size_t>(file.size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    ssize_t got =
        pread(file.descriptor(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0) return std::nullopt;
    // The file got shorter than its recorded size; the resize below drops the unfilled zero bytes.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return text;
}
}  // namespace

std::unique_ptr<HTTPDynamicFileResponse> HTTPDynamicFileResponse::open(
    const DocumentFile& file, std::string_view separator, const Replacements& replacements) {
  std::optional<std::string> text = readWhole(file);
  if (!text) return nullptr;
  return std::unique_ptr<HTTPDynamicFileResponse>(new HTTPDynamicFileResponse(
      substitute(*text, separator, replacements), mimeTypeForPath(file.relative)));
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
    // No complete pair is left: the rest, a lone separator included, is copied after the loop.
    if (close == std::string_view::npos) break;
    result.append(text, position, open - position);
    std::string_view name = text.substr(open + separator.size(), close - open - separator.size());
    auto value = replacements.find(name);
    if (value != replacements.end()) {
      // The value is not searched again, so separators inside it stay as text.
      result += value->second;
      position = close + separator.size();
    } else {
      // In "100%% of %%NAME%%", " of " is no key: "%% of " is copied and the search resumes at 9,
      // where %%NAME%% opens.
      result.append(text, open, close - open);
      position = close;
    }
  }
  result.append(text, position);
  return result;
}

std::string_view HTTPDynamicFileResponse::readDataOfLength(size_t length) {
  if (isDone()) return {};
  std::string_view data = std::string_view(body_).substr(static_cast<size_t>(offset_), length);
  offset_ += data.size();
  return data;
}

}  // namespace tavrin::server
