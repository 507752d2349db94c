/*
 * Walks a folder, picks out the ELF files by their first four bytes and splits each one in two: a
 * debug file stored under its build id, and the stripped binary left in place. The walk stops at
 * the first failure, whose text goes up to the caller, so files handled before it stay stripped.
 */
#include "tools/pack/binaries.h"

#include <fstream>
#include <regex>

#include "tools/pack/tool_process.h"

namespace tavrin::tools {

namespace fs = std::filesystem;

bool isElfFile(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error) || fs::is_symlink(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
         magic[3] == 'F';
}

namespace {
std::optional<std::string> buildId(const fs::path& file) {
  ToolOutput notes = runTool({"readelf", "-n", file.string()});
  std::smatch found;
  // At least three digits are required because stripOne takes two for the folder and the rest for
  // the file name: "abc1" gives ab/c1.debug.
  static const std::regex pattern("Build ID: ([0-9a-f]{3,})");
  if (notes.status != 0 || !std::regex_search(notes.output, found, pattern)) return std::nullopt;
  return found[1].str();
}

std::optional<std::string> stripOne(const fs::path& file, const fs::path& debugFolder) {
  auto id = buildId(file);
  if (!id) return file.string() + " has no build id to name its debug file by";
  fs::path debugFile = debugFolder / ".build-id" / id->substr(0, 2) / (id->substr(2) + ".debug");
  std::error_code error;
  fs::create_directories(debugFile.parent_path(), error);
  if (error) return "cannot create " + debugFile.parent_path().string() + ": " + error.message();
  // The debug copy comes first, as the second objcopy removes the information it holds and reads
  // the finished copy for the checksum in the link.
  if (auto failure =
          runToolChecked({"objcopy", "--only-keep-debug", file.string(), debugFile.string()}))
    return failure;
  fs::permissions(debugFile, fs::perms(0644), error);
  return runToolChecked({"objcopy", "--strip-unneeded", "--remove-section=.comment",
                         "--add-gnu-debuglink=" + debugFile.string(), file.string()});
}
}  // namespace

std::optional<std::string> stripBinaries(const fs::path& folder, const fs::path& debugFolder) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!isElfFile(it->path())) continue;
    if (auto failure = stripOne(it->path(), debugFolder)) return failure;
  }
  if (error) return "cannot list " + folder.string() + ": " + error.message();
  return std::nullopt;
}

}  // namespace tavrin::tools
