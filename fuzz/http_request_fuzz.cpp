// The local server's mapping of a request to a file: the target decoded into a path and opened
// below a small document root, and the Range header chosen for the file's length. A file
// opened outside the root, or a range outside the body, stops the run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "server/byte_ranges.h"
#include "server/document_file.h"
#include "server/request_target.h"

namespace fs = std::filesystem;

namespace {
struct DocumentRoot {
  DocumentRoot() {
    char folder[] = "/tmp/tavrin-fuzz-root-XXXXXX";
    base = mkdtemp(folder);
    root = base / "public";
    fs::create_directories(root / "sub");
    std::ofstream(root / "index.html") << "index";
    std::ofstream(root / "sub" / "page.html") << "page";
    std::ofstream(base / "secret.txt") << "secret";
    fs::create_symlink(base / "secret.txt", root / "outside.txt");
    fs::create_symlink("sub", root / "inside");
    root = fs::canonical(root);
    descriptor = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~DocumentRoot() {
    ::close(descriptor);
    std::error_code error;
    fs::remove_all(base, error);
  }
  fs::path base;
  fs::path root;
  int descriptor = -1;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DocumentRoot documents;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view range =
      newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
  std::string_view target = newline == std::string_view::npos ? input : input.substr(newline + 1);

  std::string path = tavrin::server::requestPath(target);
  auto file = tavrin::server::openDocumentFile(documents.root, documents.descriptor, path);
  std::uint64_t length = 1000;
  if (file) {
    std::error_code error;
    fs::path opened = fs::canonical("/proc/self/fd/" + std::to_string(file->descriptor()), error);
    std::string inside = documents.root.string() + "/";
    if (!error && opened.string().rfind(inside, 0) != 0) __builtin_trap();
    length = file->size;
  }
  auto choice = tavrin::server::chooseRange(range, length);
  if (choice.kind == tavrin::server::RangeChoice::Kind::Partial &&
      (choice.length == 0 || choice.first + choice.length > length))
    __builtin_trap();
  return 0;
}
