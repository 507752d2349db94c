/*
 * Turns file paths into percent-encoded file URLs byte by byte, and tests whether a path survives
 * the trip through page text. The log names a path by its URL, which is ASCII whatever bytes the
 * path holds.
 */
#include "bridge/page_paths.h"

#include <sys/stat.h>

#include <cstring>

#include "channel/utf16_text.h"
#include "platform/log.h"

namespace tavrin::bridge {

namespace {
// Unreserved characters and those a URL path may carry as they are.
bool keptInUrlPath(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
}

std::string percentEncoded(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // strchr also finds the terminating NUL of its list, so zero is ruled out first and becomes
    // %00.
    if (c != 0 && keptInUrlPath(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High four bits first, then the low four: a space, 0x20, gives %20.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string withoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

bool isFolderAt(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string fileUrlOf(const std::string& path, bool isFolder) {
  std::string plain = withoutFinalSlashes(path);
  // "/a//" becomes "/a/", while "/" already ends in its slash and gets no second one.
  if (isFolder && !plain.ends_with('/')) plain += '/';
  return "file://" + percentEncoded(plain);
}

bool pageCanNameBack(std::string_view path) {
  return path.find('\0') == std::string_view::npos && isWellFormedUtf8(path);
}

void logLeftOutOfPage(const std::string& path) {
  log::system(
      "left out %s: its path is not UTF-8 text without NUL, so the page could not name "
      "the item",
      fileUrlOf(path, isFolderAt(path)).c_str());
}

}  // namespace tavrin::bridge
