/*
 * Builds a .deb from a packed bundle. The name, version and summary are checked first; then a
 * staging folder is filled to look like the target file system, with the bundle under /opt and its
 * launcher link, desktop entry and documentation under /usr. Dependencies, size and checksums are
 * taken from that tree before dpkg-deb archives it. An optional string from a step that writes is
 * a failure text, with no value for success, but from architecture and debianPackageName it is the
 * result, with no value for failure.
 */
#include "tools/pack/debian_package.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <vector>

#include "platform/atomic_file.h"
#include "tools/pack/binaries.h"
#include "tools/pack/desktop_entry.h"
#include "tools/pack/tool_process.h"

namespace tavrin::tools {

namespace fs = std::filesystem;

namespace {
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<std::string> architecture() {
  ToolOutput arch = runTool({"dpkg", "--print-architecture"});
  if (arch.status != 0) return std::nullopt;
  // dpkg ends its answer with a newline, which would otherwise get into the control file and the
  // package's file name.
  return trimmed(arch.output);
}

// A temporary folder, removed with everything in it.
class StagingFolder {
 public:
  StagingFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavrin-deb-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern must be writable. When it fails
    // the path stays empty, which callers have to test for, and the destructor then removes
    // nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<std::string> writeFile(const fs::path& file, const std::string& text) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();
  return platform::writeFileAtomically(file, text);
}

// Directories 0755; programs and shared libraries 0755, every other file 0644.
void normalizePermissions(const fs::path& root) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Setting permissions follows a link, so the launcher link would reach for a file outside the
    // tree, at its target under /opt.
    if (it->is_symlink()) continue;
    // A script counts as a program by its owner execute bit, while an ELF file gets 0755 even
    // without one.
    bool executable =
        it->is_directory() || isElfFile(it->path()) ||
        (fs::status(it->path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
    fs::permissions(it->path(), executable ? fs::perms(0755) : fs::perms(0644), error);
  }
}

// The shared-library dependencies of every ELF file of the bundle, as dpkg-shlibdeps computes
// them from the installed libraries' package data. It reads debian/control of the folder it runs
// in, so it runs in a small one made for it.
std::optional<std::string> computeDepends(const fs::path& bundle, const std::string& package,
                                          std::string& depends) {
  StagingFolder work;
  if (work.path().empty()) return "cannot make a temporary folder";
  if (auto failure =
          writeFile(work.path() / "debian" / "control",
                    "Source: " + package + "\n\nPackage: " + package + "\nArchitecture: any\n"))
    return failure;
  std::vector<std::string> command = {"dpkg-shlibdeps", "-O", "--warnings=0"};
  std::error_code error;
  // The tool runs in the work folder, so the bundle's files are passed to it with absolute paths.
  for (auto it = fs::recursive_directory_iterator(bundle, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (isElfFile(it->path())) command.push_back("-e" + fs::absolute(it->path()).string());
  ToolOutput result = runTool(command, work.path());
  if (result.status != 0) return "dpkg-shlibdeps failed: " + trimmed(result.errors);
  std::smatch found;
  // The dot does not match a newline, so the group takes the rest of that one line. When the
  // output has no such line, depends keeps the value the caller gave it.
  static const std::regex pattern("shlibs:Depends=(.*)");
  std::string output = result.output;
  if (std::regex_search(output, found, pattern)) depends = trimmed(found[1].str());
  return std::nullopt;
}

// Rounds up to whole units of 1024 bytes: 1 byte gives 1, 1024 bytes give 2047 / 1024 = 1 and 1025
// give 2. makeDebianPackage calls it before the DEBIAN folder exists, so the control files are not
// counted.
std::uintmax_t installedKilobytes(const fs::path& root) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file() && !it->is_symlink()) bytes += it->file_size();
  return (bytes + 1023) / 1024;
}

// md5sum runs in root so that its lines name the files relative to it, as dpkg's md5sums list
// does. The first path component tells the DEBIAN folder apart, whose files are not installed with
// the others.
std::optional<std::string> writeMd5sums(const fs::path& root) {
  std::vector<std::string> command = {"md5sum", "--"};
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    fs::path relative = it->path().lexically_relative(root);
    if (it->is_regular_file() && !it->is_symlink() && *relative.begin() != "DEBIAN")
      command.push_back(relative.string());
  }
  ToolOutput sums = runTool(command, root);
  if (sums.status != 0) return "md5sum failed: " + trimmed(sums.errors);
  return writeFile(root / "DEBIAN" / "md5sums", sums.output);
}

// The file name must end in .gz: stem() drops that, the text goes to "changelog", and gzip
// replaces it with "changelog.gz". With -n no name or time is stored, so the same text gives the
// same bytes.
std::optional<std::string> gzipInto(const std::string& text, const fs::path& file) {
  if (auto failure = writeFile(file.parent_path() / file.stem(), text)) return failure;
  return runToolChecked({"gzip", "-9n", (file.parent_path() / file.stem()).string()});
}

// The extended description: lines of at most 72 characters, each indented by one space.
std::string wrappedDescription(const std::string& text) {
  std::string out, line;
  std::string word;
  auto flush = [&] {
    if (!line.empty()) out += " " + line + "\n";
    line.clear();
  };
  // One step past the end acts as a space, so that the last word is added too.
  for (size_t at = 0; at <= text.size(); ++at) {
    char c = at < text.size() ? text[at] : ' ';
    if (c != ' ' && c != '\n' && c != '\t') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    // The 1 is the joining space: a line of 69 characters takes a two-letter word, 69 + 1 + 2 =
    // 72, but not a three-letter one. A word longer than 72 stays whole on a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > 72) flush();
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  }
  flush();
  // A lone dot is how a control file writes an empty description line; a truly empty line would
  // end the package's paragraph.
  return out.empty() ? " .\n" : out;
}

std::string displayNameOf(const PackOptions& options) {
  return options.displayName.empty() ? options.name : options.displayName;
}

// Whether the text starts with the package's name as a word, which the archive checker refuses
// for a summary ("notes, a desktop application" for the package notes).
bool startsWithPackageName(const std::string& text, const std::string& package) {
  // The package name is lower case already, so only the text is converted. For the package notes,
  // "Notes for all" and "notes" match, while "Notespad" does not, since a letter follows the name.
  if (text.size() < package.size()) return false;
  for (size_t at = 0; at < package.size(); ++at)
    if (std::tolower(static_cast<unsigned char>(text[at])) != package[at]) return false;
  return text.size() == package.size() ||
         !std::isalnum(static_cast<unsigned char>(text[package.size()]));
}

// "Notes" in the package notes gives "desktop application Notes". "My Notes" in the package
// mynotes does not match because of its space, and gives "My Notes, a desktop application".
std::string summaryOf(const PackOptions& options, const std::string& package) {
  if (!options.description.empty()) return options.description;
  std::string name = displayNameOf(options);
  return startsWithPackageName(name, package) ? "desktop application " + name
                                              : name + ", a desktop application";
}

// An empty description passes, as summaryOf then builds one. Line breaks are refused because the
// text goes straight into a control field, where a new line could begin another field.
std::optional<std::string> summaryFailure(const PackOptions& options, const std::string& package) {
  const std::string& text = options.description;
  if (text.find_first_of("\n\r") != std::string::npos) return "--description must be one line";
  if (text.size() > 80) return "--description is longer than 80 characters";
  if (startsWithPackageName(text, package))
    return "--description starts with the package name " + package +
           ", which Debian's summary line must not: say what the application is";
  return std::nullopt;
}

std::string controlText(const PackOptions& options, const std::string& package,
                        const std::string& arch, const std::string& depends,
                        std::uintmax_t kilobytes) {
  std::string description = options.notes.empty()
                                ? "This package installs " + displayNameOf(options) +
                                      ", a web application packed with Tavrin, under /opt/" +
                                      package + "."
                                : options.notes;
  std::string text = "Package: " + package + "\nVersion: " + options.version +
                     "\nArchitecture: " + arch + "\nMaintainer: " + options.maintainer +
                     "\nInstalled-Size: " + std::to_string(kilobytes) +
                     "\nSection: misc\nPriority: optional\n";
  // A binary package's control file may not hold a field without a value, so the line is left out
  // when there are no dependencies.
  if (!depends.empty()) text += "Depends: " + depends + "\n";
  text += "Description: " + summaryOf(options, package) + "\n" + wrappedDescription(description);
  return text;
}

// The year packages are made in; SOURCE_DATE_EPOCH fixes it for reproducible builds.
std::string packingYear() {
  // An unset or empty variable means the current time. gmtime_r works in UTC, so the time zone
  // cannot shift the year, and tm_year counts from 1900: the value 0 gives 70 + 1900 = 1970.
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  std::time_t now = epoch && *epoch ? static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10))
                                    : std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  return std::to_string(parts.tm_year + 1900);
}

// A copyright notice names its years; a text without a year gets the packing year before it.
std::string copyrightNotice(const PackOptions& options) {
  std::string holder =
      options.copyright.empty() ? "the authors of " + displayNameOf(options) : options.copyright;
  // "2019-2024 Example Authors" stays as it is, while "Studio 12345" gets a year before it, as
  // five digits in a row do not match.
  static const std::regex year("\\b[0-9]{4}\\b");
  return std::regex_search(holder, year) ? holder : packingYear() + " " + holder;
}

std::optional<std::string> docFiles(const PackOptions& options, const fs::path& root,
                                    const std::string& package) {
  fs::path doc = root / "usr" / "share" / "doc" / package;
  std::string rights = copyrightNotice(options);
  std::string copyright =
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
      "Upstream-Name: " +
      displayNameOf(options) + "\n\nFiles: *\nCopyright: " + rights +
      "\nLicense: custom\n The terms are those of the application's authors.\n";
  if (auto failure = writeFile(doc / "copyright", copyright)) return failure;
  // The date is fixed, so the changelog's bytes depend on the options alone.
  std::string changelog = package + " (" + options.version +
                          ") unstable; urgency=medium\n\n  * Packed by tavrin-pack.\n\n -- " +
                          options.maintainer + "  Thu, 01 Jan 1970 00:00:00 +0000\n";
  return gzipInto(changelog, doc / "changelog.gz");
}

// A MIME type the system's database defines has a file of its own there.
bool systemKnowsMimeType(const std::string& type) {
  std::error_code error;
  // The type text/plain is looked up as /usr/share/mime/text/plain.xml, in the database of the
  // machine that packs.
  return fs::exists(fs::path("/usr/share/mime") / (type + ".xml"), error);
}

// Taking one character at a time keeps the & of an inserted entity from being escaped again.
// Single quotes pass unchanged, which is enough because mimeInfoText puts its attribute values in
// double quotes.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The shared-mime-info definition of the document types the system does not know, so that
// the desktop recognises their files by name; none when it knows them all.
std::optional<std::string> mimeInfoText(const PackOptions& options) {
  std::string types;
  for (const DocumentTypeOption& type : options.documentTypes) {
    if (systemKnowsMimeType(type.mimeType)) continue;
    types += "  <mime-type type=\"" + xmlEscaped(type.mimeType) + "\">\n    <comment>" +
             xmlEscaped(displayNameOf(options) + " document") + "</comment>\n";
    for (const std::string& extension : type.extensions)
      types += "    <glob pattern=\"*." + xmlEscaped(extension) + "\"/>\n";
    types += "  </mime-type>\n";
  }
  if (types.empty()) return std::nullopt;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
         types + "</mime-info>\n";
}

std::optional<std::string> desktopFiles(const PackOptions& options, const fs::path& root) {
  fs::path bundleIcon = iconPath(options.out, options.identifier, options.icon);
  if (!options.icon.empty()) {
    fs::path folder =
        root / "usr" / "share" / "icons" / "hicolor" / iconSizeFolder(bundleIcon) / "apps";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::copy_file(bundleIcon, folder / bundleIcon.filename(), error);
    if (error) return "cannot copy the icon: " + error.message();
  }
  if (auto mimeInfo = mimeInfoText(options))
    if (auto failure =
            writeFile(root / "usr" / "share" / "mime" / "packages" / (options.identifier + ".xml"),
                      *mimeInfo))
      return failure;
  return writeFile(root / "usr" / "share" / "applications" / (options.identifier + ".desktop"),
                   desktopEntryText(desktopEntryOf(options)));
}

// Declarations and editor settings serve the author; the package leaves them out.
void removeAuthorOnlyFiles(const fs::path& publicFolder) {
  // This works on the staged copy, so the author's own bundle keeps these files. A failed removal
  // does not stop the packing.
  std::error_code error;
  for (const fs::path& relative : authorOnlyFiles(publicFolder))
    fs::remove(publicFolder / relative, error);
}

// The gdk-pixbuf loader that reads SVG icons is a package of its own, which no library of the
// shell links to.
std::string withIconLoader(const PackOptions& options, const std::string& depends) {
  if (options.icon.empty() || iconSizeFolder(options.icon) != "scalable") return depends;
  return depends.empty() ? "librsvg2-common" : depends + ", librsvg2-common";
}
}  // namespace

// "My Notes_2" becomes "mynotes2": spaces and underscores are dropped, not replaced. Leading signs
// are removed because a package name must start with a letter or digit, and "C" gives none, as two
// characters are the minimum.
std::optional<std::string> debianPackageName(const std::string& name) {
  std::string package;
  for (char c : name) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::isalnum(static_cast<unsigned char>(lower)) || lower == '+' || lower == '-' ||
        lower == '.')
      package += lower;
  }
  while (!package.empty() && !std::isalnum(static_cast<unsigned char>(package.front())))
    package.erase(package.begin());
  if (package.size() < 2) return std::nullopt;
  return package;
}

// The archive lands beside the bundle, named like notes_1.2_amd64.deb for version 1.2 of Notes.
std::optional<fs::path> debianPackageFile(const PackOptions& options) {
  auto package = debianPackageName(options.name);
  auto arch = architecture();
  if (!package || !arch) return std::nullopt;
  return options.out.parent_path() / (*package + "_" + options.version + "_" + *arch + ".deb");
}

std::optional<std::string> makeDebianPackage(const PackOptions& options, const fs::path& debFile) {
  auto package = debianPackageName(options.name);
  if (!package) return "the name " + options.name + " gives no Debian package name";
  static const std::regex version("[0-9][A-Za-z0-9.+~-]*");
  // The whole version must match, so "1.2-1" passes and "v1.2" does not.
  if (!std::regex_match(options.version, version))
    return "the version " + options.version + " is not a Debian version (it starts with a digit)";
  if (auto failure = summaryFailure(options, *package)) return failure;
  auto arch = architecture();
  if (!arch) return "dpkg --print-architecture failed";
  StagingFolder staging;
  if (staging.path().empty()) return "cannot make a temporary folder";
  fs::path root = staging.path() / "root";
  fs::path installed = root / "opt" / *package / options.out.filename();
  std::error_code error;
  fs::create_directories(installed, error);
  fs::copy(options.out, installed, fs::copy_options::recursive, error);
  if (error) return "cannot copy the bundle: " + error.message();
  removeAuthorOnlyFiles(installed / "Contents" / "Resources" / "public");
  fs::path launcher = root / "usr" / "bin" / *package;
  fs::create_directories(launcher.parent_path(), error);
  // The link holds the path the program will have once installed, not its place in the staging
  // folder.
  fs::create_symlink(fs::path("/opt") / *package / options.out.filename() / "Contents" / "Linux" /
                         options.executableName,
                     launcher, error);
  if (error) return "cannot make the launcher: " + error.message();
  if (auto failure = desktopFiles(options, root)) return failure;
  if (auto failure = docFiles(options, root, *package)) return failure;
  // An add-on application belongs below /opt (the file system hierarchy's place for them), which
  // the archive checker reports for the distribution's own packages; the override says so.
  if (auto failure = writeFile(root / "usr" / "share" / "lintian" / "overrides" / *package,
                               *package + ": dir-or-file-in-opt [opt/" + *package + "/*]\n"))
    return failure;
  std::string depends;
  if (auto failure = computeDepends(installed, *package, depends)) return failure;
  depends = withIconLoader(options, depends);
  // This pass comes once the installed files are in place. The DEBIAN folder does not exist yet,
  // so its files get a pass of their own after they are written.
  normalizePermissions(root);
  if (auto failure =
          writeFile(root / "DEBIAN" / "control",
                    controlText(options, *package, *arch, depends, installedKilobytes(root))))
    return failure;
  if (auto failure = writeMd5sums(root)) return failure;
  normalizePermissions(root / "DEBIAN");
  // --root-owner-group records root as the owner of the files in the archive, so packing needs no
  // root rights.
  return runToolChecked(
      {"dpkg-deb", "--root-owner-group", "-Zxz", "--build", root.string(), debFile.string()});
}

}  // namespace tavrin::tools
