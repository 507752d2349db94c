#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

namespace tavrin::platform::gtk {

// Asks a web view's page whether it may close. WebKit runs the page's beforeunload handlers
// (webkit_web_view_try_close) and emits "close" when the page may go; a page that asks to
// stay raises the leave-page dialog, which this object puts to the user as the desktop's own
// question. Main thread; the view must outlive this object.
class PageCloseQuestion {
 public:
  using Answer = std::function<void(bool mayClose)>;

  // Connects to `view` ahead of the view's other handlers of "close" and "script-dialog".
  explicit PageCloseQuestion(WebKitWebView* view);
  ~PageCloseQuestion();
  PageCloseQuestion(const PageCloseQuestion&) = delete;
  PageCloseQuestion& operator=(const PageCloseQuestion&) = delete;

  void ask(Answer answer);

  // The question shown to the user, for the view's window lists and tests alike.
  static constexpr const char* kQuestion = "Leave this page?";
  static constexpr const char* kExplanation = "Changes you made may not be saved.";

 private:
  static void onClose(WebKitWebView*, gpointer);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  // True when the user chose to leave the page.
  bool userLeaves() const;
  void answer(bool mayClose);

  WebKitWebView* view_;
  std::vector<Answer> waiting_;
};

}  // namespace tavrin::platform::gtk
