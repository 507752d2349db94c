/*
 * Turns paths and relative references into file URLs as plain text, without touching the file
 * system. resolveUrlText() escapes the reference, splits off query and fragment, joins the path to
 * the base folder and then removes dot segments.
 */
#include "app/url_text.h"

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/percent_decoding.h"

namespace tavrin::app {

bool hasUrlScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

std::string fileUrlFromPath(const std::filesystem::path& path) {
  static const char* const hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // The high four bits give the first digit and the low four the second: a space, 0x20,
      // becomes "%20".
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

namespace {
const char* const kHex = "0123456789ABCDEF";

// The reference with every byte a URL cannot hold as it stands percent-escaped: letters,
// digits, "-._~", the delimiters ":/?#[]@!$&'()*+,;=" and existing escapes stay; a "#" after
// the first one is part of the fragment and escaped.
std::string escapedReference(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inFragment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // NUL is excluded first because std::strchr would find it as the terminator of the list and so
    // keep it.
    bool keep = c != 0 && (std::isalnum(c) || std::strchr("-._~:/?[]@!$&'()*+,;=", c) ||
                           (c == '#' && !inFragment) || isPercentEscape(text, i));
    if (c == '#') inFragment = true;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An absolute path without its "." and ".." segments; ".." never climbs above the root.
std::string withoutDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  bool endsInFolder = path.ends_with('/');
  // Starts at 1 to skip the leading slash. For "/a/b/../c" the segments a and b are kept, ".."
  // drops b, and c follows, giving "/a/c".
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    bool last = end == path.size();
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      // A closing ".." or "." names a folder, so the slash is put back: "/a/b/.." becomes "/a/".
      endsInFolder |= last;
    } else if (segment == ".") {
      endsInFolder |= last;
    } else if (!(last && segment.empty())) {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (std::string_view segment : kept) out.append("/").append(segment);
  if (out.empty() || endsInFolder) out += '/';
  return out;
}
}  // namespace

std::string resolveUrlText(const std::string& text, const std::filesystem::path& base) {
  if (hasUrlScheme(text)) return text;
  std::string reference = escapedReference(text);
  // Query and fragment are cut off before the dot segments are removed, so a "/../" inside them
  // stays.
  size_t suffixAt = reference.find_first_of("?#");
  if (suffixAt == std::string::npos) suffixAt = reference.size();
  std::string_view path = std::string_view(reference).substr(0, suffixAt);
  std::string_view suffix = std::string_view(reference).substr(suffixAt);
  // Such a reference brings its own host, so only the scheme is added and the base is not used.
  if (path.starts_with("//")) return "file:" + reference;
  std::string folder = fileUrlFromPath(base).substr(std::strlen("file://"));
  if (!folder.ends_with('/')) folder += '/';
  std::string merged = path.starts_with('/') ? std::string(path) : folder + std::string(path);
  return "file://" + withoutDotSegments(merged) + std::string(suffix);
}

}  // namespace tavrin::app
