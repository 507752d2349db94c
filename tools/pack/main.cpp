// tavrin-pack: makes an application bundle Name.app from a web application's public folder.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "tools/pack/packer.h"

namespace {
namespace fs = std::filesystem;

const char* const kUsage =
    "usage: tavrin-pack --public DIR --name NAME [--display-name TEXT] [--identifier ID]\n"
    "                   [--version TEXT] [--copyright TEXT] [--notes TEXT] [--executable NAME]\n"
    "                   [--shell PATH] [--extensions DIR] [--plugins DIR] [--frameworks DIR]\n"
    "                   --out PATH.app\n";

fs::path ownFolder() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path();
}

std::string defaultIdentifier(const std::string& name) {
  std::string id = "org.tavrin.";
  for (char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return id;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tavrin-pack: %s\n%s", message.c_str(), kUsage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> values;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option.rfind("--", 0) != 0 || i + 1 >= argc) return fail("unexpected argument " + option);
    values[option.substr(2)] = argv[++i];
  }
  static const char* const known[] = {
      "public",     "name",  "display-name", "identifier", "version",    "copyright", "notes",
      "executable", "shell", "extensions",   "plugins",    "frameworks", "out"};
  for (auto& [key, value] : values) {
    bool isKnown = false;
    for (const char* each : known) isKnown = isKnown || key == each;
    if (!isKnown) return fail("unknown option --" + key);
  }
  if (!values.count("public") || !values.count("name") || !values.count("out"))
    return fail("--public, --name and --out are required");

  tavrin::tools::PackOptions options;
  options.publicFolder = values["public"];
  options.name = values["name"];
  options.displayName = values.count("display-name") ? values["display-name"] : options.name;
  options.identifier =
      values.count("identifier") ? values["identifier"] : defaultIdentifier(options.name);
  if (values.count("version")) options.version = values["version"];
  options.copyright = values["copyright"];
  options.notes = values["notes"];
  if (values.count("executable")) options.executableName = values["executable"];
  options.shell = values.count("shell") ? fs::path(values["shell"]) : ownFolder() / "tavrin";
  if (values.count("extensions")) {
    options.extensions = values["extensions"];
  } else if (fs::path built = ownFolder().parent_path() / "lib" / "webext";
             fs::is_directory(built)) {
    options.extensions = built;
  }
  options.plugins = values["plugins"];
  options.frameworks = values["frameworks"];
  options.out = values["out"];

  if (auto failure = tavrin::tools::pack(options)) {
    std::fprintf(stderr, "tavrin-pack: %s\n", failure->c_str());
    return 1;
  }
  std::printf("%s\n", fs::absolute(options.out).lexically_normal().c_str());
  return 0;
}
