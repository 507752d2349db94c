#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
  // A PNG or SVG file: the windows' and the launcher's icon.
  std::filesystem::path icon;
  // The bundle's public folder is a link to the author's folder itself, so an edit shows after
  // Reload; such a bundle is for development on this machine only.
  bool link = false;
  // Adds the declarations (tavrin.d.ts) and the promise layer (tavrin-async.js) from this
  // folder to the bundle's public folder; nothing when empty.
  std::filesystem::path apiFolder;
  // Strips the binaries, keeping their debug information in debugFolder().
  bool strip = true;
  // The Debian package's maintainer, "Name <address>".
  std::string maintainer;
};

// The icon theme's size folder for an icon: "scalable" for SVG, "WxH" for PNG.
std::string iconSizeFolder(const std::filesystem::path& icon);

// Where the bundle's debug information goes: Name.debug beside Name.app.
std::filesystem::path debugFolder(const std::filesystem::path& bundle);

// The bundle's files that the packer makes from its options.
std::filesystem::path iconPath(const std::filesystem::path& bundle, const std::string& identifier,
                               const std::filesystem::path& icon);
std::filesystem::path desktopEntryPath(const std::filesystem::path& bundle,
                                       const std::string& identifier);

// Warnings about the public folder that do not stop packing (no start page, for example).
std::vector<std::string> publicFolderWarnings(const std::filesystem::path& publicFolder);

// Copies tavrin.d.ts and tavrin-async.js from apiFolder into `folder`.
std::optional<std::string> addApiFiles(const std::filesystem::path& apiFolder,
                                       const std::filesystem::path& folder);

// Makes the bundle; answers the failure's description, or nothing.
std::optional<std::string> pack(const PackOptions& options);

}  // namespace tavrin::tools
