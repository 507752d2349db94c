#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json.h"

namespace tavrin::platform {

// An application bundle: Name.app/Contents/{Info.plist, Linux/, Resources/, PlugIns/,
// Frameworks/}.
class Bundle {
 public:
  // The bundle whose Contents/Linux folder holds this process's executable.
  static std::optional<Bundle> ofRunningExecutable();
  // The Name.app folder around this process's executable, whether or not its Info.plist can be
  // read; none when the executable does not sit in a Contents/Linux folder.
  static std::optional<std::filesystem::path> folderOfRunningExecutable();
  // The bundle at `path` (the Name.app folder); none without a readable Info.plist.
  static std::optional<Bundle> at(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path contentsPath() const { return path_ / "Contents"; }
  std::filesystem::path executablesPath() const { return contentsPath() / "Linux"; }
  std::filesystem::path resourcesPath() const { return contentsPath() / "Resources"; }
  std::filesystem::path pluginsPath() const { return contentsPath() / "PlugIns"; }
  std::filesystem::path frameworksPath() const { return contentsPath() / "Frameworks"; }
  std::filesystem::path publicPath() const { return resourcesPath() / "public"; }

  // The information dictionary (Info.plist).
  const Json& info() const { return info_; }
  // The text under `key`, or none when the key is missing or holds no text.
  std::optional<std::string> infoText(const std::string& key) const;
  std::string name() const { return infoText("CFBundleName").value_or(""); }
  std::string identifier() const { return infoText("CFBundleIdentifier").value_or(""); }

  // CFBundleName and CFBundleIdentifier name folders of the user's data and configuration, so
  // each must be one plain path component. The first key that is not, with a description of
  // the fault; none when both are fine.
  std::optional<std::string> folderNameFault() const;

 private:
  Bundle(std::filesystem::path path, Json info) : path_(std::move(path)), info_(std::move(info)) {}

  std::filesystem::path path_;
  Json info_;
};

}  // namespace tavrin::platform
