/*
 * Builds the script text that dispatches a DOM event and has a web view evaluate it. The text is
 * made on the calling thread; a task on the event queue then posts to the main queue, where the
 * weakly held view is locked. A view that has gone by then drops the event silently.
 */
#include "bridge/js_event_helper.h"

#include "bridge/util_tool.h"

namespace tavrin::bridge {

std::string JSEventHelper::eventScript(const std::string& type, const std::string& target) {
  return "var e = document.createEvent('Events'); e.initEvent('" + type + "', true, false); " +
         target + ".dispatchEvent(e); ";
}

std::string JSEventHelper::detailEventScript(const std::string& type, const Json& detail) {
  return "document.dispatchEvent(new CustomEvent(" + UtilTool::argumentsAsJSON(Json(type)) +
         ", {bubbles: true, cancelable: false, detail: " + UtilTool::argumentsAsJSON(detail) +
         "})); ";
}

void JSEventHelper::triggerEvent(ShellContext& context, const std::string& type, const Json& detail,
                                 std::weak_ptr<platform::WebView> webView) {
  // Taken out here because the tasks capture the queue by reference and not `context`; the queue
  // must outlive them.
  platform::MainQueue& main = context.platform.mainQueue();
  context.eventQueue.post(
      [&main, script = detailEventScript(type, detail), webView = std::move(webView)] {
        main.post([script, webView] {
          if (auto view = webView.lock()) view->evaluateScript(script);
        });
      });
}

void JSEventHelper::triggerEvent(ShellContext& context, const std::string& type,
                                 const std::string& target,
                                 std::weak_ptr<platform::WebView> webView,
                                 std::shared_ptr<const void> keep) {
  platform::MainQueue& main = context.platform.mainQueue();
  // Mutable so that `keep` moves into the main-queue task, leaving this one without a reference of
  // its own.
  context.eventQueue.post([&main, script = eventScript(type, target), webView = std::move(webView),
                           keep = std::move(keep)]() mutable {
    main.post([script, webView, keep = std::move(keep)] {
      if (auto view = webView.lock()) view->evaluateScript(script);
    });
  });
}

void JSEventHelper::triggerEvent(ShellContext& context, const std::string& type,
                                 std::weak_ptr<platform::WebView> webView,
                                 std::shared_ptr<const void> keep) {
  triggerEvent(context, type, "document", std::move(webView), std::move(keep));
}

}  // namespace tavrin::bridge
