// The shell's entry point: finds the bundle it runs from and hands control to the platform's
// application main through the application delegate.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/openable_items.h"
#include "platform/bundle.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/log.h"
#include "shell/bridge_objects.h"

int main(int argc, char** argv) {
  auto folder = tavrin::platform::Bundle::folderOfRunningExecutable();
  if (!folder) {
    std::fprintf(stderr,
                 "tavrin: this program runs from inside an application bundle "
                 "(Name.app/Contents/Linux/); make one with tavrin-pack\n");
    return 1;
  }
  auto bundle = tavrin::platform::Bundle::at(*folder);
  if (!bundle) {
    tavrin::log::error("tavrin: the property list %s could not be read",
                       (*folder / "Contents" / "Info.plist").c_str());
    return 1;
  }
  if (auto fault = bundle->folderNameFault()) {
    tavrin::log::error("tavrin: refusing to start: %s", fault->c_str());
    return 1;
  }
  std::string displayName = bundle->infoText("CFBundleDisplayName").value_or(bundle->name());
  tavrin::platform::gtk::GtkPlatform platform(bundle->identifier(), displayName);
  if (auto icon = bundle->infoText("CFBundleIconFile"))
    platform.setIconFile(
        (bundle->resourcesPath() / std::filesystem::path(*icon).filename()).string());
  // The command line is read only by an application that declares what it opens.
  if (!tavrin::app::OpenableItems::of(bundle->info()).empty())
    platform.takeLaunchItems(std::vector<std::string>(argv + 1, argv + argc));
  tavrin::app::AppDelegate delegate(platform, std::move(*bundle));
  delegate.setBridgeObjects(tavrin::shell::bridgeObjects());
  return delegate.run();
}
