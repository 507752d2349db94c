#pragma once
#include <memory>
#include <string>

#include "bridge/shell_context.h"
#include "platform/json.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// Fires DOM events into a page. Main thread; the event itself is evaluated later, after a hop
// through the high-priority background queue back to the main thread.
class JSEventHelper {
 public:
  JSEventHelper() = delete;

  // triggerEvent:forObject:forWebView: — `target` is a script expression for the target.
  // `keep` is held until the event has been handed to the page (or the page has gone).
  static void triggerEvent(ShellContext& context, const std::string& type,
                           const std::string& target, std::weak_ptr<platform::WebView> webView,
                           std::shared_ptr<const void> keep = nullptr);
  // triggerEvent:forWebView: — the target is `document`.
  static void triggerEvent(ShellContext& context, const std::string& type,
                           std::weak_ptr<platform::WebView> webView,
                           std::shared_ptr<const void> keep = nullptr);

  // An event at `document` that carries `detail` (a CustomEvent), for events that hand the page
  // something from outside; the JSON writer writes both the type and the detail.
  static void triggerEvent(ShellContext& context, const std::string& type, const Json& detail,
                           std::weak_ptr<platform::WebView> webView);
  static std::string detailEventScript(const std::string& type, const Json& detail);

  // The script text; both texts go in verbatim.
  static std::string eventScript(const std::string& type, const std::string& target);
};

}  // namespace tavrin::bridge
