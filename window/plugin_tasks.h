#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "platform/json.h"

struct tavrin_delegate;
namespace tavrin::platform {
class PluginBundle;
}

namespace tavrin::window {

// Tasks and plug-ins: a task class of a plug-in bundle inside the application bundle, or one
// present in the program, run on the default background queue and reporting through the
// delegate it is handed. Keeps the plug-in bundles found so far, by path. Neither operation
// returns anything; with `useThread` false they answer their callback with `success` true and
// run nothing. Main thread.
class PluginTasks {
 public:
  using Bundles = std::map<std::string, std::shared_ptr<bridge::BridgeObject>>;

  explicit PluginTasks(const bridge::BridgeObjectContext& context) : context_(context) {}
  PluginTasks(const PluginTasks&) = delete;
  PluginTasks& operator=(const PluginTasks&) = delete;

  // execTask: — a task class of the plug-in bundle at `taskToolPath` below Contents.
  void execTask(const bridge::Argument& argument, const tavrin_delegate* delegate);
  // execBuildInTask: — a task class present in the program, by `className`.
  void execBuiltInTask(const bridge::Argument& argument, const tavrin_delegate* delegate);

  const Bundles& bundles() const { return bundles_; }
  void setBundles(Bundles bundles) { bundles_ = std::move(bundles); }
  const std::string& lastBundlePath() const { return lastBundlePath_; }
  void setLastBundlePath(std::string path) { lastBundlePath_ = std::move(path); }
  const std::shared_ptr<bridge::BridgeObject>& lastBundle() const { return lastBundle_; }
  void setLastBundle(std::shared_ptr<bridge::BridgeObject> bundle) {
    lastBundle_ = std::move(bundle);
  }

 private:
  std::optional<Json> runPluginTask(const Json& arguments, const tavrin_delegate* delegate);
  std::optional<Json> runBuiltInTask(const Json& arguments, const tavrin_delegate* delegate);
  // Finds the bundle at `pluginPath`, keeps it as the last bundle and enters it in the
  // dictionary; logs and answers none when there is none.
  std::shared_ptr<platform::PluginBundle> findPluginBundle(const std::string& toolPath,
                                                           const std::string& pluginPath);

  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
  Bundles bundles_;
  std::string lastBundlePath_;
  std::shared_ptr<bridge::BridgeObject> lastBundle_;
};

}  // namespace tavrin::window
