// tavrin-stored-data-writer data|preferences FILE: writes FILE over and over through the
// window object, as saveAppInfoToLocal (a data file) or setInfoToUserDefaults (the preference
// store kept in FILE) would from a page, until it is killed. Each round writes
// {"round": n, "fill": <kFillSize copies of one letter chosen by n>}; "writing" on standard
// output says that the first round is on disk.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/argument.h"
#include "bridge/shell_context.h"
#include "platform/atomic_file.h"
#include "platform/background_queue.h"
#include "platform/bundle.h"
#include "platform/headless/headless_platform.h"
#include "platform/json.h"
#include "platform/preference_store.h"
#include "platform/property_list.h"
#include "window/window.h"

namespace {
constexpr size_t kFillSize = 256 * 1024;

// The window object needs a bundle; an empty one beside the file serves.
tavrin::platform::Bundle makeBundle(const std::string& file) {
  std::filesystem::path path = file + ".app";
  std::filesystem::create_directories(path / "Contents");
  tavrin::platform::writeFileAtomically(
      path / "Contents" / "Info.plist",
      *tavrin::platform::toXmlPropertyList(tavrin::Json::object()));
  return *tavrin::platform::Bundle::at(path);
}

tavrin::Json roundValue(long round) {
  return {{"round", round}, {"fill", std::string(kFillSize, static_cast<char>('a' + round % 26))}};
}
}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin;
  if (argc != 3 ||
      (std::strcmp(argv[1], "data") != 0 && std::strcmp(argv[1], "preferences") != 0)) {
    std::fprintf(stderr, "usage: tavrin-stored-data-writer data|preferences FILE\n");
    return 2;
  }
  const bool dataFile = std::strcmp(argv[1], "data") == 0;
  const std::string file = argv[2];

  platform::headless::HeadlessPlatform platform;
  platform::Bundle bundle = makeBundle(file);
  platform::PreferenceStore preferences(dataFile ? file + ".preferences" : file);
  platform::BackgroundQueue eventQueue(platform::QueuePriority::High, 1);
  bridge::ShellContext shell{platform, bundle, preferences, eventQueue};
  auto view = std::make_shared<platform::headless::HeadlessWebView>();
  window::Window window(bridge::BridgeObjectContext{shell, view});

  for (long round = 0;; ++round) {
    std::string argument = dataFile
                               ? Json{{"filePath", file}, {"appInfo", roundValue(round)}}.dump()
                               : Json{{"key", "round"}, {"value", roundValue(round)}}.dump();
    if (dataFile)
      window.saveAppInfoToLocal(bridge::Argument::text(argument));
    else
      window.setInfoToUserDefaults(bridge::Argument::text(argument));
    if (round == 0) {
      std::puts("writing");
      std::fflush(stdout);
    }
  }
}
