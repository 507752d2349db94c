#pragma once
#include <memory>

#include "bridge/shell_context.h"
#include "platform/json.h"
#include "platform/status_icon.h"

namespace tavrin::app {

// The status icon that AppExInfo.statusItem asks for: {"icon": "public/tray.png", "tooltip":
// "...", "items": [{"title": "...", "tag": 1}, ...]}, the icon's path relative to the bundle's
// resources folder. Activating it calls `activated`; choosing an entry fires "statusitem" at
// the document of `page` with the detail {tag, title}. Main thread.
class StatusItem {
 public:
  // Throws bridge::ConversionError when the setting has the wrong shape.
  StatusItem(bridge::ShellContext& shell, const Json& setting, std::function<void()> activated,
             std::function<std::weak_ptr<platform::WebView>()> page);

  // What the setting shows: the options given to the tray.
  static platform::StatusIconOptions optionsOf(const Json& setting, const platform::Bundle& bundle);

 private:
  std::unique_ptr<platform::StatusIcon> icon_;
};

}  // namespace tavrin::app
