/*
 * Picks a media type by looking up the lower-cased extension of a path's last step in a fixed
 * table. The lookup is a binary search, so the order of the table is checked while compiling.
 * Whatever the table cannot answer gets one fallback type. The returned views point at string
 * literals and stay valid for the whole run.
 */
#include "server/mime_types.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavrin::server {

namespace {
// Sorted by extension, for a binary search. Text types carry no charset, as a page loaded from a
// file gets none either.
constexpr std::array<std::pair<std::string_view, std::string_view>, 42> kMimeTypes{{
    {"aac", "audio/aac"},    {"apng", "image/apng"},       {"avif", "image/avif"},
    {"bmp", "image/bmp"},    {"css", "text/css"},          {"csv", "text/csv"},
    {"gif", "image/gif"},    {"gz", "application/gzip"},   {"htm", "text/html"},
    {"html", "text/html"},   {"ico", "image/x-icon"},      {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},   {"js", "text/javascript"},    {"json", "application/json"},
    {"m4a", "audio/mp4"},    {"map", "application/json"},  {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},   {"mp4", "video/mp4"},         {"mpeg", "video/mpeg"},
    {"oga", "audio/ogg"},    {"ogg", "audio/ogg"},         {"ogv", "video/ogg"},
    {"otf", "font/otf"},     {"pdf", "application/pdf"},   {"plist", "application/xml"},
    {"png", "image/png"},    {"svg", "image/svg+xml"},     {"tif", "image/tiff"},
    {"tiff", "image/tiff"},  {"ttf", "font/ttf"},          {"txt", "text/plain"},
    {"vtt", "text/vtt"},     {"wasm", "application/wasm"}, {"wav", "audio/wav"},
    {"webm", "video/webm"},  {"webp", "image/webp"},       {"woff", "font/woff"},
    {"woff2", "font/woff2"}, {"xml", "application/xml"},   {"zip", "application/zip"},
}};

// The strict comparison of neighbours also rejects an extension listed twice. A misplaced entry
// stops the build instead of being missed by the search.
constexpr bool sortedByExtension() {
  for (size_t i = 1; i < kMimeTypes.size(); ++i)
    if (!(kMimeTypes[i - 1].first < kMimeTypes[i].first)) return false;
  return true;
}
static_assert(sortedByExtension(), "kMimeTypes must stay sorted by extension");
}  // namespace

std::string_view mimeTypeForPath(std::string_view path) {
  constexpr std::string_view kUnknown = "application/octet-stream";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // The last dot of ".." is at 1, not 0, so that name needs its own test.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return kUnknown;
  std::string_view extension = name.substr(dot + 1);
  // Longer than every known extension: none of them.
  std::array<char, 8> lower{};
  if (extension.size() > lower.size()) return kUnknown;
  // Only ASCII letters change, whatever the locale. The size check above keeps the writes inside
  // the array.
  std::transform(extension.begin(), extension.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  std::string_view wanted(lower.data(), extension.size());
  auto found =
      std::lower_bound(kMimeTypes.begin(), kMimeTypes.end(), wanted,
                       [](const auto& entry, std::string_view key) { return entry.first < key; });
  // lower_bound gives the first entry not below the key, which may be another extension: "jp"
  // lands on "jpeg".
  if (found != kMimeTypes.end() && found->first == wanted) return found->second;
  return kUnknown;
}

}  // namespace tavrin::server
