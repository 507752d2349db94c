#pragma once
#include <memory>

#include "bridge/page_scripts.h"
#include "bridge/shell_context.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// What a bridge object is made with: the shared services and the web view it belongs to, held
// weakly so that late work for a web view that has gone away does nothing.
struct BridgeObjectContext {
  ShellContext& shell;
  std::weak_ptr<platform::WebView> webView;
  // The way to the page's main frame for callbacks; none evaluates through the web view.
  std::shared_ptr<PageScripts> scripts = nullptr;

  platform::MainQueue& mainQueue() const { return shell.platform.mainQueue(); }
};

}  // namespace tavrin::bridge
