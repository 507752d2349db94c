// Runs one file operation of the window object the way a page's call does, on the headless
// backend, for bench/files_bench.sh:
//   files_bench find DIR NAME    findFile; prints the number of matches
//   files_bench copy SRC DEST    copyDir; prints the result
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "bridge/shell_context.h"
#include "platform/background_queue.h"
#include "platform/bundle.h"
#include "platform/headless/headless_platform.h"
#include "platform/preference_store.h"
#include "platform/property_list.h"
#include "window/file_operations.h"

namespace {
namespace fs = std::filesystem;
using namespace tavrin;

// Memory where there is a file system in it: on a busy disk, making and removing the bundle's
// folders costs milliseconds that are no part of the operation measured.
fs::path scratchParent() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// The bundle that the shell context needs: a throw-away one in a temporary folder.
class ScratchBundle {
 public:
  ScratchBundle() {
    std::string pattern = (scratchParent() / "files-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    fs::create_directories(folder_ / "Bench.app" / "Contents");
    // Written plainly, not flushed to the disk: the figures are the operations', not a flush's.
    std::ofstream(folder_ / "Bench.app" / "Contents" / "Info.plist", std::ios::binary)
        << *platform::toXmlPropertyList(Json{{"CFBundleName", "Bench"}});
  }
  ~ScratchBundle() {
    std::error_code error;
    fs::remove_all(folder_, error);
  }
  platform::Bundle bundle() const { return *platform::Bundle::at(folder_ / "Bench.app"); }
  fs::path preferences() const { return folder_ / "preferences.plist"; }

 private:
  fs::path folder_;
};

int usage() {
  std::fprintf(stderr, "usage: files_bench find DIR NAME | files_bench copy SRC DEST\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string command = argv[1];
  ScratchBundle scratch;
  platform::headless::HeadlessPlatform headless;
  platform::Bundle bundle = scratch.bundle();
  platform::PreferenceStore preferences(scratch.preferences());
  platform::BackgroundQueue events(platform::QueuePriority::High, 1);
  bridge::ShellContext shell{headless, bundle, preferences, events};
  auto webView = std::make_shared<platform::headless::HeadlessWebView>();
  window::FileOperations files(bridge::BridgeObjectContext{shell, webView});

  if (command == "find") {
    std::string text = Json{{"callback", "done"}, {"dir", argv[2]}, {"fileName", argv[3]}}.dump();
    std::string result = files.findFile(bridge::Argument::text(text));
    headless.queue().drain();
    if (result.empty()) return 1;
    std::printf("%zu\n", Json::parse(result)["files"].size());
    return 0;
  }
  if (command == "copy") {
    std::string text = Json{{"callback", "done"}, {"src", argv[2]}, {"dest", argv[3]}}.dump();
    files.copyFileOrDir(bridge::Argument::text(text),
                        bridge::Argument::text(window::FileOperations::kDirType));
    headless.queue().drain();
    if (webView->evaluated.empty()) return 1;
    std::printf("%s\n", webView->evaluated.back().c_str());
    return webView->evaluated.back() == "done({\"success\":true});" ? 0 : 1;
  }
  return usage();
}
