/*
 * Turns a text into an absolute path by string work alone, apart from asking for the current
 * directory, so the file need not exist.
 */
#include "writer/file_url_path.h"

#include <filesystem>

namespace tavrin::writer {

std::optional<std::string> fileUrlPath(std::string_view text) {
  if (!namesAFile(text)) return std::nullopt;
  std::string path(text);
  if (path.front() != '/') {
    std::string folder = std::filesystem::current_path().string();
    // With the folder "/srv", "a/b/" becomes "/srv/a/b/" here and loses its last slash below.
    path = folder + (folder.ends_with('/') ? "" : "/") + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool namesAFile(std::string_view text) {
  return !text.empty() && text.find('\0') == std::string_view::npos;
}

}  // namespace tavrin::writer
