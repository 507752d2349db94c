/*
 * Loads a regular file's bytes in one go, answering none at each failed step.
 */
#include "platform/whole_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tavrin::platform {

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  // Comes before the open, since opening a pipe can already block; with `error` passed, a failure
  // answers false rather than throwing.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace tavrin::platform
