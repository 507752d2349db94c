#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task_classes.h"

namespace tavrin::platform {

// A plug-in bundle: Name.bundle/Contents/Info.plist names the executable under
// CFBundleExecutable; its code is the shared object Contents/Linux/<executable>.so, which
// exports tavrin_plugin_entry(). Once loaded, its code stays loaded for the life of the
// process, and its task classes join the program's registry.
class PluginBundle {
 public:
  // bundleWithPath: — the bundle of the folder at `path`, or none when no folder is there. The
  // same folder gives the same bundle every time, whichever path names it. Any thread.
  static std::shared_ptr<PluginBundle> bundleWithPath(const std::string& path);

  PluginBundle(const PluginBundle&) = delete;
  PluginBundle& operator=(const PluginBundle&) = delete;

  // The path the bundle was first found by.
  const std::string& path() const { return path_; }

  // load — loads the code and registers its classes, once: none when the code is loaded,
  // otherwise the failure's description. A failed load is not tried again. Main thread.
  std::optional<std::string> load();

  // classNamed: — the bundle's own class of that name; none before a successful load.
  const TaskClass* classNamed(std::string_view name) const;

 private:
  explicit PluginBundle(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> loadCode();

  std::string path_;
  std::once_flag loaded_;
  std::optional<std::string> loadFailure_;
};

}  // namespace tavrin::platform
