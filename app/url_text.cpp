#include "app/url_text.h"

#include <cctype>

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
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

std::string resolveUrlText(const std::string& text, const std::filesystem::path& base) {
  if (hasUrlScheme(text)) return text;
  return fileUrlFromPath((base / text).lexically_normal());
}

}  // namespace tavrin::app
