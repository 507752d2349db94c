// tavrin-pack: makes an application bundle Name.app from a web application's public folder,
// and from the bundle, on request, a Debian package; also starts a new application folder.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/pack/debian_package.h"
#include "tools/pack/packer.h"
#include "tools/pack/scaffold.h"

namespace {
namespace fs = std::filesystem;

// Goes to stdout for --help and to stderr after a wrong command line, through fail().
const char* const kUsage =
    "usage: tavrin-pack --public DIR --name NAME [--display-name TEXT] [--identifier ID]\n"
    "                   [--version TEXT] [--copyright TEXT] [--notes TEXT] [--description TEXT]\n"
    "                   [--executable NAME]\n"
    "                   [--icon FILE.png|FILE.svg] [--api] [--link] [--no-strip]\n"
    "                   [--follow-outside-links]\n"
    "                   [--document-type MIME:EXT[,EXT...]]... [--url-scheme NAME]...\n"
    "                   [--deb [--maintainer 'NAME <ADDRESS>']]\n"
    "                   [--shell PATH] [--extensions DIR] [--plugins DIR] [--frameworks DIR]\n"
    "                   --out PATH.app\n"
    "       tavrin-pack --new DIR            start a new application folder\n"
    "       tavrin-pack --api --public DIR   add tavrin.d.ts and tavrin-async.js to DIR\n";

// Names stand here without their leading dashes, as main() strips these before the lookup. An
// option must be in one of the three sets to be accepted: those here take no value, those in the
// other two consume the next argument.
const std::set<std::string> kFlags = {"api", "link", "deb", "no-strip", "follow-outside-links"};
const std::set<std::string> kValued = {
    "public", "name",       "display-name", "identifier", "version",    "copyright",
    "notes",  "executable", "shell",        "extensions", "plugins",    "frameworks",
    "out",    "icon",       "maintainer",   "new",        "description"};

// Options that may be given more than once; each gives one more value.
const std::set<std::string> kRepeated = {"document-type", "url-scheme"};

// Reads the link to the running program, so the answer depends neither on the working directory
// nor on how PATH found the tool. If the link cannot be read the result is an empty path, and
// paths built on it become relative.
fs::path ownFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// Installed and built alike: bin/tavrin-pack beside share/tavrin/.
fs::path sharedFolder() { return ownFolder().parent_path() / "share" / "tavrin"; }

// "authors <packages@example.org>" for the identifier org.example.App.
std::string defaultMaintainer(const std::string& displayName, const std::string& identifier) {
  // For "org.example.App" this is "org"; without a dot, substr takes the whole identifier.
  std::string first = identifier.substr(0, identifier.find('.'));
  // The comparison adds 1 to skip the dot when there is one. Without a dot it adds 0, so the
  // position equals the size and substr answers an empty string; one further would throw.
  std::string rest = identifier.substr(first.size() + (first.size() < identifier.size()));
  std::string second = rest.substr(0, rest.find('.'));
  // The first two labels are swapped into a domain and later ones are dropped: "org.example.App"
  // gives "example.org". An identifier of one label has no second part and takes the fallback.
  std::string domain = second.empty() ? "example.org" : second + "." + first;
  return displayName + " authors <packages@" + domain + ">";
}

// org.tavrin.<name>, with "-" for each character an identifier cannot hold and "_" before a
// leading digit.
std::string defaultIdentifier(const std::string& name) {
  // "2048 Game" gives "org.tavrin._2048-Game". A name that begins with neither a letter nor a
  // digit gives a last label starting with "-", which isReverseDnsName() refuses in main(), so
  // such a name needs --identifier.
  std::string id = "org.tavrin.";
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) id += '_';
  // The cast matters because isalnum is undefined for negative values, which the bytes of
  // non-ASCII text can be. Each such byte becomes its own "-".
  for (char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return id;
}

// Without --icon the bundle takes the starting application's icon, so the launcher, the windows
// and the package always show one.
fs::path defaultIcon() { return sharedFolder() / "template" / "icon.svg"; }

// For a wrong command line: the message is followed by the usage text, and the exit status 2 tells
// it apart from failed().
int fail(const std::string& message) {
  std::fprintf(stderr, "tavrin-pack: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// For work that failed although the command line was right: exit status 1, without the usage text.
int failed(const std::string& message) {
  std::fprintf(stderr, "tavrin-pack: %s\n", message.c_str());
  return 1;
}

// Normalizes the text alone, dropping "." and ".." without resolving links, so the path shown
// stays close to what the author typed.
std::string absoluteText(const fs::path& path) {
  return fs::absolute(path).lexically_normal().string();
}

using Repeated = std::map<std::string, std::vector<std::string>>;

// The declarations of what the application opens; the failure's description, or nothing.
std::optional<std::string> readDeclarations(Repeated& repeated,
                                            tavrin::tools::PackOptions& options) {
  // Indexing adds an empty list when the option was not given, which is why the map is not const.
  for (const std::string& text : repeated["document-type"]) {
    auto type = tavrin::tools::parseDocumentType(text);
    if (!type)
      return "--document-type " + text +
             " is not MIME:EXT[,EXT...] (a lower-case type/subtype such as text/markdown, then "
             "extensions of letters, digits, _, + and - without the dot)";
    options.documentTypes.push_back(std::move(*type));
  }
  for (const std::string& name : repeated["url-scheme"]) {
    if (!tavrin::tools::isUrlScheme(name))
      return "--url-scheme " + name +
             " is not a URL scheme (a letter, then letters, digits, +, - and .)";
    // Schemes are compared regardless of case, so they are kept in lower case: "Notes" and "notes"
    // give one entry, at the place of the first.
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::find(options.urlSchemes.begin(), options.urlSchemes.end(), lower) ==
        options.urlSchemes.end())
      options.urlSchemes.push_back(lower);
  }
  return std::nullopt;
}

// Indexing the map inserts an empty string for an option that was not given. Options with a
// default are therefore asked for with count() first, and main() makes its own count() checks
// before this call.
tavrin::tools::PackOptions packOptions(std::map<std::string, std::string>& values,
                                       const std::set<std::string>& flags) {
  tavrin::tools::PackOptions options;
  options.publicFolder = values["public"];
  options.name = values["name"];
  options.displayName = values.count("display-name") ? values["display-name"] : options.name;
  // The default is built from the name, so it can still be unfit as an identifier; main() checks
  // the result whichever way it came.
  options.identifier =
      values.count("identifier") ? values["identifier"] : defaultIdentifier(options.name);
  if (values.count("version")) options.version = values["version"];
  options.copyright = values["copyright"];
  options.notes = values["notes"];
  options.description = values["description"];
  if (values.count("executable")) options.executableName = values["executable"];
  // Without --shell, the program "tavrin" beside this tool is used.
  options.shell = values.count("shell") ? fs::path(values["shell"]) : ownFolder() / "tavrin";
  // A folder named by the author is taken unchecked, so a wrong one makes pack() fail. The
  // built-in one is used only if it exists, so an installation without it still packs.
  if (values.count("extensions")) {
    options.extensions = values["extensions"];
  } else if (fs::path built = ownFolder().parent_path() / "lib" / "webext";
             fs::is_directory(built)) {
    options.extensions = built;
  }
  if (fs::path built = ownFolder().parent_path() / "lib" / "imaging"; fs::is_directory(built))
    options.imaging = built;
  options.plugins = values["plugins"];
  options.frameworks = values["frameworks"];
  options.out = values["out"];
  // An empty --icon value counts as given: the icon path stays empty, and the bundle gets no icon
  // at all.
  options.icon = values.count("icon") ? fs::path(values["icon"]) : defaultIcon();
  options.link = flags.count("link");
  options.followOutsideLinks = flags.count("follow-outside-links");
  options.strip = !flags.count("no-strip");
  if (flags.count("api")) options.apiFolder = sharedFolder() / "api";
  // Needs displayName and identifier, so it must come after both are set.
  options.maintainer = values.count("maintainer")
                           ? values["maintainer"]
                           : defaultMaintainer(options.displayName, options.identifier);
  return options;
}

void warn(const std::string& text) {
  std::fprintf(stderr, "tavrin-pack: warning: %s\n", text.c_str());
}

// What a package would hand its users that the author may not mean to.
void debianPackageNotes(const tavrin::tools::PackOptions& options) {
  // Reads the author's own folder, where the setting has to be changed.
  if (tavrin::tools::developerModeOn(options.publicFolder))
    warn(
        "project.json turns enableDeveloperDebug on: every window of the package lets its "
        "users open the web inspector; set it to false for a release");
  // Looks into the finished bundle rather than the source, so files that --api added, such as
  // tavrin.d.ts, are listed too. pack() must have run first.
  fs::path packed = options.out / "Contents" / "Resources" / "public";
  for (const fs::path& file : tavrin::tools::authorOnlyFiles(packed))
    std::fprintf(stderr, "tavrin-pack: left out of the package, as a file for authors: %s\n",
                 file.c_str());
}

// Paths of finished results go to stdout, warnings and errors to stderr, so a script can read the
// output. The bundle's path is printed before the Debian step: if that step fails, the bundle
// remains and the exit status is 1.
int pack(tavrin::tools::PackOptions& options, bool deb) {
  for (const std::string& warning : tavrin::tools::publicFolderWarnings(options.publicFolder))
    warn(warning);
  if (auto failure = tavrin::tools::pack(options)) return failed(*failure);
  std::printf("%s\n", absoluteText(options.out).c_str());
  if (!deb) return 0;
  debianPackageNotes(options);
  auto debFile = tavrin::tools::debianPackageFile(options);
  if (!debFile) return failed("the name " + options.name + " gives no Debian package name");
  if (auto failure = tavrin::tools::makeDebianPackage(options, *debFile)) return failed(*failure);
  std::printf("%s\n", absoluteText(*debFile).c_str());
  return 0;
}
}  // namespace

// Sorts the arguments into flags, single values and repeated values, then picks one of three jobs:
// --new, --api on a source folder, or a full pack. The order of these tests decides which job wins
// when options for several are given.
int main(int argc, char** argv) {
  std::map<std::string, std::string> values;
  Repeated repeated;
  std::set<std::string> flags;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // An argument without "--" leaves the key empty; no set holds an empty name, so it ends in the
    // last branch as unexpected.
    std::string key = option.rfind("--", 0) == 0 ? option.substr(2) : "";
    if (kFlags.count(key)) {
      flags.insert(key);
    } else if (kRepeated.count(key) && i + 1 < argc) {
      repeated[key].push_back(argv[++i]);
    } else if (kValued.count(key) && i + 1 < argc) {
      // The next argument is taken as the value even if it starts with dashes. An option given
      // twice keeps the last value.
      values[key] = argv[++i];
    } else if (kValued.count(key) || kRepeated.count(key)) {
      // Reached only when the option is the last argument, since the branches above need one more
      // after it.
      return fail(option + " needs a value");
    } else {
      return fail(key.empty() ? "unexpected argument " + option : "unknown option " + option);
    }
  }

  // Tested first, so --new needs none of the options a pack requires and ignores any others given.
  if (values.count("new")) {
    fs::path folder = values["new"];
    if (auto failure =
            tavrin::tools::scaffold(folder, sharedFolder() / "template", sharedFolder() / "api"))
      return failed(*failure);
    // The suggested command repeats the folder as typed, so it works from the current directory.
    std::printf(
        "%s\nnext: tavrin-pack --public %s/public --name MyApp --icon %s/icon.svg --link "
        "--out MyApp.app && MyApp.app/Contents/Linux/tavrin\n",
        absoluteText(folder).c_str(), folder.c_str(), folder.c_str());
    return 0;
  }
  // Without --out the files go into the author's folder and no name is needed; with --out, pack()
  // adds them to the bundle's public folder instead.
  if (flags.count("api") && values.count("public") && !values.count("out")) {
    if (auto failure = tavrin::tools::addApiFiles(sharedFolder() / "api", values["public"]))
      return failed(*failure);
    std::printf("%s\n", absoluteText(values["public"]).c_str());
    return 0;
  }
  if (!values.count("public") || !values.count("name") || !values.count("out"))
    return fail("--public, --name and --out are required");
  if (flags.count("deb") && flags.count("link"))
    return fail("--deb packs a copy of the public folder; it cannot be used with --link");
  if (values.count("maintainer") && !flags.count("deb"))
    return fail("--maintainer goes with --deb");

  tavrin::tools::PackOptions options = packOptions(values, flags);
  if (auto failure = readDeclarations(repeated, options)) return fail(*failure);
  // Checked before pack() touches the disk. The identifier becomes a file name in the bundle, and
  // the accepted pattern has no slash, so it cannot point to another folder.
  if (!tavrin::tools::isReverseDnsName(options.identifier))
    return fail("the identifier " + options.identifier +
                " is not a reverse-DNS name such as org.example.Notes");
  return pack(options, flags.count("deb"));
}
