/*
 * Finds an application bundle on disk and reads its Info.plist. ofRunningExecutable() works out
 * the bundle's folder from the executable's own path and hands it to at(), which fails unless the
 * property list is a dictionary. Lookups by key go through infoText(), and folderNameFault()
 * builds on it to judge the names that become folders.
 */
#include "platform/bundle.h"

#include <system_error>

#include "platform/property_list.h"

namespace tavrin::platform {

std::optional<Bundle> Bundle::at(const std::filesystem::path& path) {
  auto info = readPropertyListFile(path / "Contents" / "Info.plist");
  if (!info || !info->is_object()) return std::nullopt;
  // Made absolute, so a later change of working directory does not shift the bundle's paths.
  return Bundle(std::filesystem::absolute(path).lexically_normal(), std::move(*info));
}

std::optional<std::filesystem::path> Bundle::folderOfRunningExecutable() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // Name.app/Contents/Linux/<executable>
  auto linuxFolder = executable.parent_path();
  // For /opt/Name.app/Contents/Linux/run, linuxFolder is /opt/Name.app/Contents/Linux and two
  // parents up is /opt/Name.app. The ".app" ending itself is not required.
  if (linuxFolder.filename() != "Linux" || linuxFolder.parent_path().filename() != "Contents")
    return std::nullopt;
  return linuxFolder.parent_path().parent_path();
}

std::optional<Bundle> Bundle::ofRunningExecutable() {
  auto folder = folderOfRunningExecutable();
  if (!folder) return std::nullopt;
  return at(*folder);
}

namespace {
// Why `name` cannot be used as one folder name, or none.
std::optional<std::string> componentFault(const std::string& name) {
  if (name.empty()) return "is empty";
  if (name == "." || name == "..") return "is \"" + name + "\"";
  if (name.find('/') != std::string::npos) return "holds a \"/\"";
  // A std::string can carry a NUL, but the system's path calls would end the name there.
  if (name.find('\0') != std::string::npos) return "holds a NUL";
  return std::nullopt;
}
}  // namespace

std::optional<std::string> Bundle::folderNameFault() const {
  for (const char* key : {"CFBundleName", "CFBundleIdentifier"}) {
    auto value = infoText(key);
    if (!value) return std::string(key) + " is missing or not a text";
    if (auto fault = componentFault(*value))
      return std::string(key) + " \"" + *value + "\" " + *fault + "; it names a folder";
  }
  return std::nullopt;
}

std::optional<std::string> Bundle::infoText(const std::string& key) const {
  auto found = info_.find(key);
  if (found == info_.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace tavrin::platform
