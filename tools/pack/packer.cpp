#include "tools/pack/packer.h"

#include <fstream>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/json.h"
#include "platform/property_list.h"
#include "tools/pack/binaries.h"
#include "tools/pack/desktop_entry.h"

namespace tavrin::tools {

namespace fs = std::filesystem;

namespace {
std::optional<std::string> copyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return "cannot create " + to.string() + ": " + error.message();
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy " + from.string() + ": " + error.message();
  return std::nullopt;
}

Json infoDictionary(const PackOptions& options) {
  Json info = Json::object();
  info["CFBundleName"] = options.name;
  info["CFBundleDisplayName"] = options.displayName.empty() ? options.name : options.displayName;
  info["CFBundleIdentifier"] = options.identifier;
  info["CFBundleShortVersionString"] = options.version;
  info["CFBundleExecutable"] = options.executableName;
  if (!options.copyright.empty()) info["NSHumanReadableCopyright"] = options.copyright;
  if (!options.notes.empty()) info["QuorvexAppNotes"] = options.notes;
  if (!options.icon.empty())
    info["CFBundleIconFile"] =
        iconPath(options.out, options.identifier, options.icon).filename().string();
  return info;
}

bool isSvg(const fs::path& icon) {
  std::ifstream in(icon, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("<svg") != std::string::npos || icon.extension() == ".svg";
}

bool isPng(const fs::path& icon) {
  std::ifstream in(icon, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  return in.gcount() == 8 && std::string(signature, 8) == "\x89PNG\r\n\x1a\n";
}

std::optional<std::string> copyIcon(const PackOptions& options) {
  if (options.icon.empty()) return std::nullopt;
  if (!isPng(options.icon) && !isSvg(options.icon))
    return "the icon " + options.icon.string() + " is neither a PNG nor an SVG file";
  std::error_code error;
  fs::copy_file(options.icon, iconPath(options.out, options.identifier, options.icon),
                fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy the icon: " + error.message();
  return std::nullopt;
}

std::optional<std::string> writeDesktopEntry(const PackOptions& options) {
  fs::path bundle = fs::absolute(options.out).lexically_normal();
  DesktopEntry entry;
  entry.name = options.displayName.empty() ? options.name : options.displayName;
  entry.comment = options.notes;
  entry.exec = (bundle / "Contents" / "Linux" / options.executableName).string();
  if (!options.icon.empty())
    entry.icon = iconPath(bundle, options.identifier, options.icon).string();
  entry.windowClass = options.identifier;
  return platform::writeFileAtomically(desktopEntryPath(options.out, options.identifier),
                                       desktopEntryText(entry));
}

std::optional<std::string> placePublicFolder(const PackOptions& options, const fs::path& target) {
  if (!options.link) return copyTree(options.publicFolder, target);
  std::error_code error;
  fs::create_symlink(fs::canonical(options.publicFolder, error), target, error);
  if (error) return "cannot link the public folder: " + error.message();
  return std::nullopt;
}

// A folder that exists is replaced only when it is a bundle, so a wrong --out cannot remove
// anything else.
std::optional<std::string> clearOut(const fs::path& out) {
  std::error_code error;
  if (!fs::exists(out, error)) return std::nullopt;
  if (!fs::exists(out / "Contents" / "Info.plist", error))
    return out.string() + " exists and is not an application bundle";
  fs::remove_all(out, error);
  if (error) return "cannot replace " + out.string() + ": " + error.message();
  return std::nullopt;
}
}  // namespace

std::optional<std::string> pack(const PackOptions& options) {
  std::error_code error;
  if (!fs::is_directory(options.publicFolder, error))
    return "the public folder " + options.publicFolder.string() + " does not exist";
  if (!fs::is_regular_file(options.shell, error))
    return "the shell " + options.shell.string() + " does not exist";
  if (options.out.extension() != ".app") return "the bundle's name must end in .app";
  if (auto failure = clearOut(options.out)) return failure;

  fs::path contents = options.out / "Contents";
  fs::path executables = contents / "Linux";
  for (const fs::path& folder :
       {executables, contents / "Resources", contents / "PlugIns", contents / "Frameworks"}) {
    fs::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
  }
  if (auto failure = placePublicFolder(options, contents / "Resources" / "public")) return failure;
  fs::copy_file(options.shell, executables / options.executableName,
                fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy the shell: " + error.message();
  if (!options.extensions.empty())
    if (auto failure = copyTree(options.extensions, executables / "webext")) return failure;
  if (!options.plugins.empty())
    if (auto failure = copyTree(options.plugins, contents / "PlugIns")) return failure;
  if (!options.frameworks.empty())
    if (auto failure = copyTree(options.frameworks, contents / "Frameworks")) return failure;

  if (!options.apiFolder.empty())
    if (auto failure = addApiFiles(options.apiFolder, contents / "Resources" / "public"))
      return failure;
  if (auto failure = copyIcon(options)) return failure;
  if (auto failure = writeDesktopEntry(options)) return failure;
  if (options.strip) {
    fs::remove_all(debugFolder(options.out), error);
    if (auto failure = stripBinaries(executables, debugFolder(options.out))) return failure;
  }

  auto xml = platform::toXmlPropertyList(infoDictionary(options));
  if (!xml) return "cannot write Info.plist";
  return platform::writeFileAtomically(contents / "Info.plist", *xml);
}

std::string iconSizeFolder(const fs::path& icon) {
  if (!isPng(icon)) return "scalable";
  // The PNG header's first chunk, IHDR, holds the width and the height, big-endian.
  std::ifstream in(icon, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto number = [&](int at) {
    return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
           (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
  };
  return std::to_string(number(16)) + "x" + std::to_string(number(20));
}

fs::path debugFolder(const fs::path& bundle) {
  fs::path debug = bundle;
  return debug.replace_extension(".debug");
}

fs::path iconPath(const fs::path& bundle, const std::string& identifier, const fs::path& icon) {
  std::string extension = isPng(icon) ? ".png" : ".svg";
  return bundle / "Contents" / "Resources" / (identifier + extension);
}

fs::path desktopEntryPath(const fs::path& bundle, const std::string& identifier) {
  return bundle / "Contents" / "Resources" / (identifier + ".desktop");
}

std::vector<std::string> publicFolderWarnings(const fs::path& publicFolder) {
  std::vector<std::string> warnings;
  std::error_code error;
  if (!fs::is_regular_file(publicFolder / "index.html", error))
    warnings.push_back(publicFolder.string() +
                       " has no index.html: the application's window will have no start page");
  return warnings;
}

std::optional<std::string> addApiFiles(const fs::path& apiFolder, const fs::path& folder) {
  std::error_code error;
  for (const char* name : {"tavrin.d.ts", "tavrin-async.js"}) {
    fs::copy_file(apiFolder / name, folder / name, fs::copy_options::overwrite_existing, error);
    if (error) return "cannot add " + std::string(name) + ": " + error.message();
  }
  return std::nullopt;
}

}  // namespace tavrin::tools
