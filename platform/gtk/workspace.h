#pragma once
#include <gio/gio.h>

#include <filesystem>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/workspace.h"

namespace tavrin::platform::gtk {

// GIO's default handlers and desktop applications, launched with the display's launch context
// so that the desktop sees where they were started from.
class GtkWorkspace final : public Workspace {
 public:
  bool openUri(const std::string& uri) override;
  bool openFile(const std::filesystem::path& path) override;
  bool launchApplication(const std::string& nameOrPath) override;

 private:
  static GObjectPtr<GAppLaunchContext> launchContext();
  static GObjectPtr<GAppInfo> applicationWithId(const std::string& name);
  static GObjectPtr<GAppInfo> applicationNamed(const std::string& name);
  static GObjectPtr<GAppInfo> applicationAtPath(const std::filesystem::path& path);
};

}  // namespace tavrin::platform::gtk
