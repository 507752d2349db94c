#pragma once
#include <memory>
#include <string>

#include "bridge/shell_context.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// Fires DOM events into a page. Main thread; the event itself is evaluated later, after a hop
// through the high-priority background queue back to the main thread.
class JSEventHelper {
 public:
  JSEventHelper() = delete;

  // triggerEvent:forObject:forWebView: — `target` is a script expression for the target.
  static void triggerEvent(ShellContext& context, const std::string& type,
                           const std::string& target, std::weak_ptr<platform::WebView> webView);
  // triggerEvent:forWebView: — the target is `document`.
  static void triggerEvent(ShellContext& context, const std::string& type,
                           std::weak_ptr<platform::WebView> webView);

  // The script text; both texts go in verbatim.
  static std::string eventScript(const std::string& type, const std::string& target);
};

}  // namespace tavrin::bridge
