/*
 * Builds an application bundle on disk and answers questions about its parts. pack() checks its
 * inputs, removes an earlier bundle, fills Contents step by step and writes Info.plist last; the
 * first step that fails ends the work. Steps report failure as a text and success as nothing, so
 * each call is tested and its text passed up. Helpers for paths and names serve both the code that
 * writes a file and the code that refers to it, which keeps the two in agreement. The checks of
 * option values and of the public folder stand apart from this sequence and change nothing on
 * disk.
 */
#include "tools/pack/packer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <system_error>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/atomic_file.h"
#include "platform/json.h"
#include "platform/property_list.h"
#include "tools/pack/binaries.h"
#include "tools/pack/debian_package.h"
#include "tools/pack/desktop_entry.h"

namespace tavrin::tools {

namespace fs = std::filesystem;

namespace {
// Merges the contents of `from` into `to`, replacing files of the same name. No symlink option is
// passed, so links are copied as what they point to.
std::optional<std::string> copyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return "cannot create " + to.string() + ": " + error.message();
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy " + from.string() + ": " + error.message();
  return std::nullopt;
}

// Optional keys are left out when their option is empty, rather than written with an empty value.
Json infoDictionary(const PackOptions& options) {
  Json info = Json::object();
  info["CFBundleName"] = options.name;
  info["CFBundleDisplayName"] = options.displayName.empty() ? options.name : options.displayName;
  info["CFBundleIdentifier"] = options.identifier;
  info["CFBundleShortVersionString"] = options.version;
  info["CFBundleExecutable"] = options.executableName;
  if (!options.copyright.empty()) info["NSHumanReadableCopyright"] = options.copyright;
  if (!options.notes.empty()) info["QuorvexAppNotes"] = options.notes;
  if (!options.documentTypes.empty()) {
    // One dictionary for each declared type: "text/markdown:md,markdown" gives the MIME types
    // [text/markdown] and the extensions [md, markdown].
    Json types = Json::array();
    for (const DocumentTypeOption& type : options.documentTypes)
      types.push_back({{"CFBundleTypeMIMETypes", Json::array({type.mimeType})},
                       {"CFBundleTypeExtensions", type.extensions}});
    info["CFBundleDocumentTypes"] = std::move(types);
  }
  // All schemes share one entry: the outer braces list the array's elements, the next make the
  // dictionary, the innermost its key and value.
  if (!options.urlSchemes.empty())
    info["CFBundleURLTypes"] = Json::array({{{"CFBundleURLSchemes", options.urlSchemes}}});
  // Takes the name from iconPath(), as copyIcon() does, so the key names the file that is really
  // there.
  if (!options.icon.empty())
    info["CFBundleIconFile"] =
        iconPath(options.out, options.identifier, options.icon).filename().string();
  return info;
}

// Either sign is enough: a long prologue can push the tag beyond the first 512 bytes, and then the
// extension decides.
bool isSvg(const fs::path& icon) {
  std::ifstream in(icon, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cuts the buffer to what was read. For a file that cannot be opened this is nothing, leaving
  // only the extension to go by.
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("<svg") != std::string::npos || icon.extension() == ".svg";
}

// Goes by the eight signature bytes and not by the extension, so a PNG named .svg is still handled
// as a PNG. A file shorter than eight bytes is none.
bool isPng(const fs::path& icon) {
  std::ifstream in(icon, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  return in.gcount() == 8 && std::string(signature, 8) == "\x89PNG\r\n\x1a\n";
}

// No icon is no failure. The content is checked before the copy because iconPath() gives
// everything that is not a PNG the extension .svg.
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
  return platform::writeFileAtomically(desktopEntryPath(options.out, options.identifier),
                                       desktopEntryText(desktopEntryOf(options)));
}

// Whether `path`, with every link resolved, lies inside the folder `root` (already canonical).
bool staysInside(const fs::path& path, const fs::path& root) {
  // A path that cannot be resolved, such as a dangling link, counts as outside.
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return false;
  // Compares whole path components, so with the root /a/pub the path /a/pub/x is inside, but
  // /a/public is not, as a comparison of plain text would have it. The root itself counts as
  // inside.
  auto [end, at] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  return end == root.end();
}

// A link to a folder that holds the link itself would be copied without end.
bool leadsToItsOwnFolder(const fs::path& link) {
  std::error_code error;
  // For a link /p/a/up to /p, the link's folder /p/a lies inside the target, so the answer is
  // true. A link to the sibling folder /p/b gives false.
  fs::path target = fs::canonical(link, error);
  if (error || !fs::is_directory(target, error)) return false;
  fs::path folder = fs::canonical(link.parent_path(), error);
  if (error) return false;
  return staysInside(folder, target);
}

// Copies the public folder, following links that stay inside it and skipping, with a warning,
// those that lead out of it (or nowhere), unless the author asks to keep them.
std::optional<std::string> copyPublicFolder(const PackOptions& options, const fs::path& target) {
  std::error_code error;
  // staysInside() needs a canonical root, and the relative paths below are cut from it.
  fs::path root = fs::canonical(options.publicFolder, error);
  if (error) return "cannot read " + options.publicFolder.string() + ": " + error.message();
  fs::create_directories(target, error);
  if (error) return "cannot create " + target.string() + ": " + error.message();
  // Makes the walk enter linked folders, so their contents arrive in the bundle as real folders
  // and files.
  auto walk = fs::directory_options::follow_directory_symlink;
  for (auto it = fs::recursive_directory_iterator(root, walk, error); !error && it != fs::end(it);
       it.increment(error)) {
    // Works on the text of the path alone, so something reached through a link keeps its place
    // under the link's name instead of its target's.
    fs::path relative = it->path().lexically_relative(root);
    if (it->is_symlink(error)) {
      // Existence is tested first, because staysInside() also answers false for a dangling link
      // and the wrong reason would be shown. followOutsideLinks lifts only the second test; links
      // back to a folder above are skipped either way.
      const char* skipped = !fs::exists(it->path(), error) ? "a link that leads nowhere"
                            : !options.followOutsideLinks && !staysInside(it->path(), root)
                                ? "a link that leads out of the public folder"
                            : leadsToItsOwnFolder(it->path())
                                ? "a link that leads back to a folder above it"
                                : nullptr;
      if (skipped) {
        std::fprintf(stderr, "tavrin-pack: warning: skipped %s, %s\n", relative.c_str(), skipped);
        // Without this the next step of the walk would enter the linked folder although the link
        // was skipped.
        if (it->is_directory(error)) it.disable_recursion_pending();
        // Trouble met while looking at a skipped link is not a failure of the copy.
        error.clear();
        continue;
      }
    }
    fs::path to = target / relative;
    if (it->is_directory(error)) {
      fs::create_directories(to, error);
    } else {
      fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, error);
    }
    if (error) return "cannot copy " + it->path().string() + ": " + error.message();
  }
  // Reached with an error when the walk could not start or go on, since the loop's condition ends
  // it then.
  if (error) return "cannot copy " + options.publicFolder.string() + ": " + error.message();
  return std::nullopt;
}

// A linked folder needs a canonical, absolute target: a relative one would be resolved from the
// Resources folder. `target` must not exist yet, which is why pack() creates Resources but not the
// folder "public".
std::optional<std::string> placePublicFolder(const PackOptions& options, const fs::path& target) {
  if (!options.link) return copyPublicFolder(options, target);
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
  // remove_all deletes a symbolic link and not what it points to, so replacing a bundle made with
  // --link leaves the author's public folder in place.
  fs::remove_all(out, error);
  if (error) return "cannot replace " + out.string() + ": " + error.message();
  return std::nullopt;
}
}  // namespace

// The inputs are checked before clearOut(), so a missing public folder or shell, or a wrong
// extension, leaves an earlier bundle as it was.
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
  // Must precede addApiFiles(), which copies into this folder. With --link the folder is a
  // symbolic link, so the API files then land in the author's own folder.
  if (auto failure = placePublicFolder(options, contents / "Resources" / "public")) return failure;
  fs::copy_file(options.shell, executables / options.executableName,
                fs::copy_options::overwrite_existing, error);
  if (error) return "cannot copy the shell: " + error.message();
  // Goes beside the shell in Contents/Linux, as does the imaging folder; both are therefore in
  // place before stripBinaries() gets that folder.
  if (!options.extensions.empty())
    if (auto failure = copyTree(options.extensions, executables / "webext")) return failure;
  if (!options.imaging.empty())
    if (auto failure = copyTree(options.imaging, executables / "imaging")) return failure;
  if (!options.plugins.empty())
    if (auto failure = copyTree(options.plugins, contents / "PlugIns")) return failure;
  if (!options.frameworks.empty())
    if (auto failure = copyTree(options.frameworks, contents / "Frameworks")) return failure;

  if (!options.apiFolder.empty())
    if (auto failure = addApiFiles(options.apiFolder, contents / "Resources" / "public"))
      return failure;
  if (auto failure = copyIcon(options)) return failure;
  if (auto failure = writeDesktopEntry(options)) return failure;
  // Runs once Contents/Linux is filled. Only that folder is handed over; PlugIns and Frameworks
  // are not. The debug folder of an earlier pack is removed first so its files do not mix with the
  // new ones.
  if (options.strip) {
    fs::remove_all(debugFolder(options.out), error);
    if (auto failure = stripBinaries(executables, debugFolder(options.out))) return failure;
  }

  // Written last, so its presence shows that the steps before it succeeded; clearOut() also
  // recognizes a bundle by this file.
  auto xml = platform::toXmlPropertyList(infoDictionary(options));
  if (!xml) return "cannot write Info.plist";
  return platform::writeFileAtomically(contents / "Info.plist", *xml);
}

// Needs at least two labels, each starting with a letter or "_": "org.example.App" passes, "App"
// and "org.2048" do not. The length is tested first, so the pattern is not run on longer text.
bool isReverseDnsName(const std::string& identifier) {
  static const std::regex pattern("[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+");
  return identifier.size() <= 255 && std::regex_match(identifier, pattern);
}

// The desktop entry's command has to match the launcher /usr/bin/<package>, so the Debian name
// comes first; the executable's name serves when the application's name yields none.
std::string launcherName(const PackOptions& options) {
  return debianPackageName(options.name).value_or(options.executableName);
}

DesktopEntry desktopEntryOf(const PackOptions& options) {
  DesktopEntry entry;
  entry.name = options.displayName.empty() ? options.name : options.displayName;
  entry.comment = options.description.empty() ? options.notes : options.description;
  entry.exec = launcherName(options);
  // A theme icon name without path or extension; iconPath() names the icon file after the same
  // identifier.
  if (!options.icon.empty()) entry.icon = options.identifier;
  entry.windowClass = options.identifier;
  entry.mimeTypes = declaredMimeTypes(options);
  return entry;
}

// A MIME type declared twice is listed once. Schemes follow as handler types, so "notes" becomes
// "x-scheme-handler/notes".
std::vector<std::string> declaredMimeTypes(const PackOptions& options) {
  std::vector<std::string> types;
  for (const DocumentTypeOption& type : options.documentTypes)
    if (std::ranges::find(types, type.mimeType) == types.end()) types.push_back(type.mimeType);
  for (const std::string& scheme : options.urlSchemes)
    types.push_back("x-scheme-handler/" + scheme);
  return types;
}

std::optional<DocumentTypeOption> parseDocumentType(const std::string& text) {
  // RFC 6838's restricted names, in lower case as the MIME database writes them.
  static const std::regex mime("[a-z0-9][a-z0-9!#$&^_.+-]*/[a-z0-9][a-z0-9!#$&^_.+-]*");
  // Dots are allowed between parts only: "tar.gz" passes, ".md" and "md." do not.
  static const std::regex extension("[A-Za-z0-9_+-]+(\\.[A-Za-z0-9_+-]+)*");
  size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  DocumentTypeOption type{text.substr(0, colon), {}};
  if (!std::regex_match(type.mimeType, mime)) return std::nullopt;
  std::string rest = text.substr(colon + 1);
  // In "md,markdown", of 11 characters, start goes 0, 3, 12 and yields both parts. The "<=" lets
  // an empty tail be seen: for "md," start reaches 3, the size, and the empty part is refused, as
  // is an empty list after the colon.
  for (size_t start = 0; start <= rest.size();) {
    size_t comma = std::min(rest.find(',', start), rest.size());
    std::string each = rest.substr(start, comma - start);
    if (!std::regex_match(each, extension)) return std::nullopt;
    type.extensions.push_back(each);
    start = comma + 1;
  }
  return type;
}

// Accepts both cases; readDeclarations() does the lowering.
bool isUrlScheme(const std::string& name) {
  static const std::regex scheme("[A-Za-z][A-Za-z0-9+.-]*");
  return name.size() <= 64 && std::regex_match(name, scheme);
}

// Answers paths relative to the folder. The walk does not enter linked folders, and an error ends
// it with what was found so far.
std::vector<fs::path> authorOnlyFiles(const fs::path& publicFolder) {
  std::vector<fs::path> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(publicFolder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    // The length test keeps a file named just ".d.ts" from counting as a declaration file.
    bool declarations = name.size() > 5 && name.ends_with(".d.ts");
    if (declarations || name == "tsconfig.json" || name == "jsconfig.json")
      found.push_back(it->path().lexically_relative(publicFolder));
  }
  return found;
}

// A project.json that gives no dictionary, or whose reading throws, counts as off, so this check
// cannot stop a package.
bool developerModeOn(const fs::path& publicFolder) {
  try {
    auto config = bridge::UtilTool::getDicFromJsonFile(publicFolder / "project.json");
    return config && bridge::booleanOr(*config, "enableDeveloperDebug", false);
  } catch (const std::exception&) {
    return false;
  }
}

std::string iconSizeFolder(const fs::path& icon) {
  if (!isPng(icon)) return "scalable";
  // The PNG header's first chunk, IHDR, holds the width and the height, big-endian.
  std::ifstream in(icon, std::ios::binary);
  // The 8 bytes of signature, 4 of chunk length and 4 of chunk type put the width at 16 and the
  // height at 20, so 24 bytes suffice. Bytes missing from a short file stay zero.
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  // The bytes 0, 0, 1, 0 give 256, so a square icon of that size answers "256x256". The casts come
  // before the shifts because a byte of 128 or more, shifted by 24, would not fit a signed int.
  auto number = [&](int at) {
    return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
           (std::uint32_t(header[at + 2]) << 8) | std::uint32_t(header[at + 3]);
  };
  return std::to_string(number(16)) + "x" + std::to_string(number(20));
}

// Maps out/Notes.app to out/Notes.debug, beside the bundle and so not part of it.
fs::path debugFolder(const fs::path& bundle) {
  fs::path debug = bundle;
  return debug.replace_extension(".debug");
}

// Opens the source icon at each call to choose the extension, so `icon` must still be readable
// then.
fs::path iconPath(const fs::path& bundle, const std::string& identifier, const fs::path& icon) {
  std::string extension = isPng(icon) ? ".png" : ".svg";
  return bundle / "Contents" / "Resources" / (identifier + extension);
}

fs::path desktopEntryPath(const fs::path& bundle, const std::string& identifier) {
  return bundle / "Contents" / "Resources" / (identifier + ".desktop");
}

// These are remarks, not failures: the pack goes on without a start page.
std::vector<std::string> publicFolderWarnings(const fs::path& publicFolder) {
  std::vector<std::string> warnings;
  std::error_code error;
  if (!fs::is_regular_file(publicFolder / "index.html", error))
    warnings.push_back(publicFolder.string() +
                       " has no index.html: the application's window will have no start page");
  return warnings;
}

// Replaces older copies of the two files. `folder` must exist already, as copy_file creates no
// folders, and a failure on the first file leaves the second uncopied.
std::optional<std::string> addApiFiles(const fs::path& apiFolder, const fs::path& folder) {
  std::error_code error;
  for (const char* name : {"tavrin.d.ts", "tavrin-async.js"}) {
    fs::copy_file(apiFolder / name, folder / name, fs::copy_options::overwrite_existing, error);
    if (error) return "cannot add " + std::string(name) + ": " + error.message();
  }
  return std::nullopt;
}

}  // namespace tavrin::tools
