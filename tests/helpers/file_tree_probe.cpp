// Walks or copies a folder tree with the file toolkit, for tests that run it as another user:
//   file_tree_probe walk DIR        every path below DIR, each ended by a NUL: first the
//                                   parallel walk's, then an empty one, then the serial walk's
//   file_tree_probe copy SRC DEST   copies SRC to DEST; prints "copied" or "failed"
#include <cstdio>
#include <string>
#include <string_view>

#include "files/file_system_items.h"
#include "files/subpath_listing.h"

namespace {
void print(std::string_view path) {
  std::fwrite(path.data(), 1, path.size(), stdout);
  std::fputc(0, stdout);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "walk") {
    auto parallel = tavrin::files::subpathsWhere(argv[2], [](std::string_view) { return true; });
    for (const std::string& path : parallel.value_or(std::vector<std::string>())) print(path);
    print("");
    tavrin::files::forEachSubpath(argv[2], print);
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "copy") {
    std::puts(tavrin::files::copyItem(argv[2], argv[3]) ? "copied" : "failed");
    return 0;
  }
  std::fprintf(stderr, "usage: file_tree_probe walk DIR | file_tree_probe copy SRC DEST\n");
  return 2;
}
