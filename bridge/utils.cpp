/*
 * Reads a window's title bar height and resolves a relative resource name to an existing path
 * under the bundle's resources folder.
 */
#include "bridge/utils.h"

#include <system_error>

namespace tavrin::bridge {

double titleBarHeight(const platform::Window& window) { return window.titleBarHeight(); }

std::optional<std::filesystem::path> pathForResource(const platform::Bundle& bundle,
                                                     const std::string& relative) {
  std::filesystem::path text(relative);
  std::string name = text.filename().string();
  // A name ending in a slash, such as "public/sounds/", has no file part.
  if (name.empty()) return std::nullopt;
  std::filesystem::path folder = bundle.resourcesPath() / "." / text.parent_path();
  std::filesystem::path candidate = (folder / name).lexically_normal();
  std::error_code error;
  // With the error code, a failed check counts as absent instead of throwing.
  if (!std::filesystem::exists(candidate, error)) return std::nullopt;
  return candidate;
}

}  // namespace tavrin::bridge
