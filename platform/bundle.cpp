#include "platform/bundle.h"

#include <system_error>

#include "platform/property_list.h"

namespace tavrin::platform {

std::optional<Bundle> Bundle::at(const std::filesystem::path& path) {
  auto info = readPropertyListFile(path / "Contents" / "Info.plist");
  if (!info || !info->is_object()) return std::nullopt;
  return Bundle(std::filesystem::absolute(path).lexically_normal(), std::move(*info));
}

std::optional<Bundle> Bundle::ofRunningExecutable() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // Name.app/Contents/Linux/<executable>
  auto linuxFolder = executable.parent_path();
  if (linuxFolder.filename() != "Linux") return std::nullopt;
  return at(linuxFolder.parent_path().parent_path());
}

std::optional<std::string> Bundle::infoText(const std::string& key) const {
  auto found = info_.find(key);
  if (found == info_.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace tavrin::platform
