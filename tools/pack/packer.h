#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/desktop_entry.h"

namespace tavrin::tools {

// A kind of document the application opens: `--document-type MIME:EXT[,EXT...]`.
struct DocumentTypeOption {
  std::string mimeType;
  std::vector<std::string> extensions;
};

// The declaration in `--document-type`'s form ("text/markdown:md,markdown"); none when the
// MIME type or an extension is not of the form the desktop's files take.
std::optional<DocumentTypeOption> parseDocumentType(const std::string& text);
// Whether `name` is a URL scheme (a letter, then letters, digits, "+", "-" and ".").
bool isUrlScheme(const std::string& name);

struct PackOptions {
  std::filesystem::path publicFolder;
  std::string name;
  std::string displayName;
  std::string identifier;
  std::string version = "1.0";
  std::string copyright;
  std::string notes;
  // One line that says what the application is: the package's summary and the launcher's
  // tooltip. The notes stand in for the tooltip when it is empty.
  std::string description;
  std::string executableName = "tavrin";
  std::filesystem::path shell;
  // The web-process extension folder copied beside the shell; none when empty.
  std::filesystem::path extensions;
  // The imaging module's folder, copied beside the shell as imaging/; none when empty.
  std::filesystem::path imaging;
  std::filesystem::path plugins;
  std::filesystem::path frameworks;
  std::filesystem::path out;
  // A PNG or SVG file: the windows' and the launcher's icon.
  std::filesystem::path icon;
  // The bundle's public folder is a link to the author's folder itself, so an edit shows after
  // Reload; such a bundle is for development on this machine only.
  bool link = false;
  // Symbolic links in the public folder that lead out of it are skipped with a warning, so
  // packing never ships a file from elsewhere on the author's machine; this keeps them.
  bool followOutsideLinks = false;
  // Adds the declarations (tavrin.d.ts) and the promise layer (tavrin-async.js) from this
  // folder to the bundle's public folder; nothing when empty.
  std::filesystem::path apiFolder;
  // Strips the binaries, keeping their debug information in debugFolder().
  bool strip = true;
  // The Debian package's maintainer, "Name <address>".
  std::string maintainer;
  // What the application opens: files given at launch, and links of these schemes (in lower
  // case). The shell reads its command line only when one is declared.
  std::vector<DocumentTypeOption> documentTypes;
  std::vector<std::string> urlSchemes;
};

// The MIME types the desktop entry declares: the document types', then x-scheme-handler/NAME
// for each URL scheme.
std::vector<std::string> declaredMimeTypes(const PackOptions& options);

// Whether `identifier` is a reverse-DNS name ("org.example.Notes"): two or more dot-separated
// elements of letters, digits, "_" and "-", none starting with a digit; the desktop entry's file
// name, the program's name and the window class come from it.
bool isReverseDnsName(const std::string& identifier);

// The name the launcher is started by: the Debian package name, or the executable's.
std::string launcherName(const PackOptions& options);

// The desktop entry as an installation puts it in the applications folder: the launcher and the
// icon named as the system finds them, so the same file serves the bundle and the package.
DesktopEntry desktopEntryOf(const PackOptions& options);

// Files of the public folder that serve the author and not the application (declarations,
// TypeScript and editor settings), relative to it.
std::vector<std::filesystem::path> authorOnlyFiles(const std::filesystem::path& publicFolder);

// Whether the public folder's project.json turns the web inspector on, as the shell reads it.
bool developerModeOn(const std::filesystem::path& publicFolder);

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
