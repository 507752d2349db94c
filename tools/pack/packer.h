#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::tools {

struct PackOptions {
  std::filesystem::path publicFolder;
  std::string name;
  std::string displayName;
  std::string identifier;
  std::string version = "1.0";
  std::string copyright;
  std::string notes;
  std::string executableName = "tavrin";
  std::filesystem::path shell;
  // The web-process extension folder copied beside the shell; none when empty.
  std::filesystem::path extensions;
  std::filesystem::path plugins;
  std::filesystem::path frameworks;
  std::filesystem::path out;
};

// Makes the bundle; answers the failure's description, or nothing.
std::optional<std::string> pack(const PackOptions& options);

}  // namespace tavrin::tools
