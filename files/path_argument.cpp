#include "files/path_argument.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tavrin::files {

// The page's text becomes a file URL and back again: the URL's own escapes cancel out, so what
// remains is the absolute path with a final "/" for folders.
std::string normalizePathArgument(std::string_view text) {
  refusePathWithNul(text);
  std::string path;
  if (!text.starts_with('/')) {
    path = std::filesystem::current_path().string();
    if (!path.ends_with('/')) path += '/';
  }
  path.append(text);
  if (!path.ends_with('/')) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) path += '/';
  }
  return path;
}

void refusePathWithNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos)
    throw std::invalid_argument("the path holds a NUL character");
}

}  // namespace tavrin::files
