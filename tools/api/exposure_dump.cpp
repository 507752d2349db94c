// tavrin-exposure-dump: prints, as JSON, what the script root object and each of its bridge
// objects expose to page script: every callable operation with its script name and every
// visible field. The declaration file and the promise layer are generated from this output, so
// they follow the exposure tables the shell really uses.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/bridge_registry.h"
#include "bridge/bridge_object_context.h"
#include "bridge/shell_context.h"
#include "platform/atomic_file.h"
#include "platform/background_queue.h"
#include "platform/bundle.h"
#include "platform/headless/headless_platform.h"
#include "platform/json.h"
#include "platform/preference_store.h"
#include "platform/property_list.h"

namespace {
namespace fs = std::filesystem;
using tavrin::Json;

// The bridge objects are made for real, so they get a throw-away bundle and preference store.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tavrin-exposure-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Json describe(const tavrin::bridge::BridgeClass& table) {
  Json operations = Json::array();
  for (const auto& operation : table.operations()) {
    if (operation.hidden) continue;
    operations.push_back({{"selector", operation.selector}, {"scriptName", operation.scriptName}});
  }
  Json fields = Json::array();
  for (const auto& field : table.fields())
    fields.push_back({{"name", field.name}, {"settable", static_cast<bool>(field.set)}});
  return {{"class", table.name()}, {"operations", operations}, {"fields", fields}};
}

tavrin::platform::Bundle scratchBundle(const fs::path& folder) {
  fs::path bundle = folder / "Probe.app";
  fs::create_directories(bundle / "Contents" / "Resources" / "public");
  Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.ExposureDump"}};
  tavrin::platform::writeFileAtomically(bundle / "Contents" / "Info.plist",
                                        *tavrin::platform::toXmlPropertyList(info));
  return *tavrin::platform::Bundle::at(bundle);
}
}  // namespace

int main() {
  ScratchFolder folder;
  setenv("HOME", folder.path().c_str(), 1);
  tavrin::platform::headless::HeadlessPlatform platform;
  tavrin::platform::Bundle bundle = scratchBundle(folder.path());
  tavrin::platform::PreferenceStore preferences(folder.path() / "preferences.plist");
  tavrin::platform::BackgroundQueue events(tavrin::platform::QueuePriority::High, 1);
  tavrin::bridge::ShellContext shell{platform, bundle, preferences, events};
  auto webView = std::make_shared<tavrin::platform::headless::HeadlessWebView>();
  tavrin::bridge::BridgeObjectContext context{shell, webView};

  auto table = tavrin::app::applicationBridgeObjects();
  Json objects = Json::array();
  for (const auto& factory : table->factories()) {
    auto object = factory.make(context);
    Json entry = describe(object->bridgeClass());
    entry["property"] = factory.property;
    objects.push_back(entry);
  }
  Json root = describe(table->rootClass());
  Json dump = {{"root", root}, {"objects", objects}};
  std::printf("%s\n", dump.dump(2).c_str());
  return 0;
}
