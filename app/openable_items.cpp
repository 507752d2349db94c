/*
 * Reads the declared document types and URL schemes out of an information dictionary, then answers
 * whether a file name or a URL matches one of them. Malformed parts are skipped instead of raising
 * an error, so a dictionary without usable entries gives an empty object. Matching ignores case:
 * schemes are lowered once while reading, extensions at each comparison.
 */
#include "app/openable_items.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tavrin::app {

namespace {
std::string lowerCase(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for bytes beyond ASCII.
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The texts of the array under `key` of `entry`; none when it holds something else.
std::vector<std::string> textsUnder(const Json& entry, const char* key) {
  std::vector<std::string> texts;
  auto found = entry.find(key);
  if (found == entry.end() || !found->is_array()) return texts;
  for (const Json& each : *found)
    if (each.is_string() && !each.get<std::string>().empty())
      texts.push_back(each.get<std::string>());
  return texts;
}

const Json& arrayUnder(const Json& info, const char* key) {
  // The result is a reference, so the empty fallback has to be static to outlive the call.
  static const Json none = Json::array();
  if (!info.is_object()) return none;
  auto found = info.find(key);
  return found != info.end() && found->is_array() ? *found : none;
}

// RFC 3986: a letter, then letters, digits, "+", "-" and "."; before the first ":".
std::string schemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (unsigned char c : scheme)
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  return lowerCase(scheme);
}
}  // namespace

OpenableItems OpenableItems::of(const Json& info) {
  OpenableItems openable;
  for (const Json& entry : arrayUnder(info, kDocumentTypesKey)) {
    if (!entry.is_object()) continue;
    std::vector<std::string> mimeTypes = textsUnder(entry, "CFBundleTypeMIMETypes");
    std::vector<std::string> extensions = textsUnder(entry, "CFBundleTypeExtensions");
    // A type counts only with at least one MIME type and one extension; of several MIME types the
    // first is kept.
    if (mimeTypes.empty() || extensions.empty()) continue;
    openable.types_.push_back({mimeTypes.front(), std::move(extensions)});
  }
  for (const Json& entry : arrayUnder(info, kUrlTypesKey)) {
    if (!entry.is_object()) continue;
    for (std::string& scheme : textsUnder(entry, "CFBundleURLSchemes"))
      openable.schemes_.push_back(lowerCase(std::move(scheme)));
  }
  return openable;
}

bool OpenableItems::opensFileNamed(const std::string& path) const {
  std::string extension = std::filesystem::path(path).extension().string();
  // The extension includes its dot, so "README" gives "" and "notes." gives ".", both too short to
  // match. "Report.PDF" gives ".PDF", compared as "pdf".
  if (extension.size() < 2) return false;
  extension = lowerCase(extension.substr(1));
  for (const DocumentType& type : types_)
    for (const std::string& each : type.extensions)
      if (lowerCase(each) == extension) return true;
  return false;
}

bool OpenableItems::opensUrl(const std::string& url) const {
  std::string scheme = schemeOf(url);
  return !scheme.empty() && std::ranges::find(schemes_, scheme) != schemes_.end();
}

}  // namespace tavrin::app
