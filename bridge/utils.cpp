#include "bridge/utils.h"

#include <system_error>

namespace tavrin::bridge {

Utils& Utils::sharedInstance() {
  // Function-local statics are made once, under the compiler's own lock.
  static Utils shared;
  return shared;
}

double Utils::titleBarHeight(const platform::Window& window) const {
  return window.titleBarHeight();
}

std::optional<std::filesystem::path> Utils::pathForResource(const platform::Bundle& bundle,
                                                            const std::string& relative) const {
  std::filesystem::path text(relative);
  std::string name = text.filename().string();
  if (name.empty()) return std::nullopt;
  std::filesystem::path folder = bundle.resourcesPath() / "." / text.parent_path();
  std::filesystem::path candidate = (folder / name).lexically_normal();
  std::error_code error;
  if (!std::filesystem::exists(candidate, error)) return std::nullopt;
  return candidate;
}

}  // namespace tavrin::bridge
