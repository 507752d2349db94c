#include "tools/pack/packer.h"

#include <system_error>

#include "platform/atomic_file.h"
#include "platform/json.h"
#include "platform/property_list.h"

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
  return info;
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
  if (auto failure = copyTree(options.publicFolder, contents / "Resources" / "public"))
    return failure;
  fs::copy_file(options.shell, executables / options.executableName,
                fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy the shell: " + error.message();
  if (!options.extensions.empty())
    if (auto failure = copyTree(options.extensions, executables / "webext")) return failure;
  if (!options.plugins.empty())
    if (auto failure = copyTree(options.plugins, contents / "PlugIns")) return failure;
  if (!options.frameworks.empty())
    if (auto failure = copyTree(options.frameworks, contents / "Frameworks")) return failure;

  auto xml = platform::toXmlPropertyList(infoDictionary(options));
  if (!xml) return "cannot write Info.plist";
  return platform::writeFileAtomically(contents / "Info.plist", *xml);
}

}  // namespace tavrin::tools
