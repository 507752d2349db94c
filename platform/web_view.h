#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class WebView;

// One item of a web view's default context menu, described in the web engine's published
// numbering of context-menu tags (9 Back, 10 Forward, 12 Reload; 0 an item without a tag of its
// own, such as a separator).
struct ContextMenuItem {
  std::string title;
  int tag = 0;
  // An item for the page's developer (the inspector).
  bool developer = false;
};

// What the file chooser of a page's file input may choose.
struct FileChooserOptions {
  bool allowsMultipleSelection = false;
  bool canChooseDirectories = false;
};

// A web platform feature that a page must be given leave to use.
enum class WebPermission { Notifications, Geolocation, Camera, Microphone };

// A notification that a page shows through the web platform's Notification API.
struct PageNotification {
  std::string title;
  std::string body;
};

// The web view's questions to its user-interface and navigation-policy delegate. Every one is
// asked on the main thread; the delegate must outlive its registration with the view.
class WebViewUiDelegate {
 public:
  virtual ~WebViewUiDelegate() = default;

  // The page's alert(); returns when the user has dismissed it.
  virtual void runAlert(const std::string& message) = 0;
  // The page's confirm(); true for yes.
  virtual bool runConfirm(const std::string& message) = 0;
  // The items of `defaults` to show, in order.
  virtual std::vector<ContextMenuItem> contextMenuItems(
      const std::vector<ContextMenuItem>& defaults) = 0;
  // The page asks for a new window for `url` (window.open, a link or form to a named frame):
  // answers the new window's web view, or none to refuse.
  virtual std::shared_ptr<WebView> createWebView(const std::string& url) = 0;
  // The view made by createWebView is ready: show its window. Asked of the new view's delegate.
  virtual void webViewShow(WebView& view) = 0;
  // The page of a view made by createWebView called window.close(): hide its window.
  virtual void webViewClose(WebView& view) = 0;
  // A link or form that targets a new window: true when the delegate took care of it and the
  // navigation is to be ignored, false to let the engine ask createWebView.
  virtual bool newWindowAction(const std::string& url) = 0;
  // A file input was activated with the page's multiple flag and, where the input asks for a
  // folder (its webkitdirectory attribute), `pageAsksForFolder`.
  virtual FileChooserOptions fileChooserOptions(bool pageAllowsMultiple,
                                                bool pageAsksForFolder) = 0;
  // The page started a download (a link with a download attribute, a blob: or data: URL, a
  // response the view cannot show), which the engine suggests calling `suggestedName`:
  // answers the path the user chose for it, where nothing is in the way, or none to cancel
  // the download. The view writes it nowhere else.
  virtual std::optional<std::string> downloadDestination(const std::string& suggestedName) = 0;
  // The page navigates to a URL whose scheme the view does not show (mailto:, tel:, or any
  // other the desktop may have a handler for); `userGesture` when a click or key press of
  // the user started it. The view stays on its page whatever the delegate does.
  virtual void unshownSchemeNavigation(const std::string& url, bool userGesture) = 0;
  // The page asks for `permissions` at once (a camera with its microphone); answers whether
  // they are given, which may take a modal question to the user. Refused unless overridden.
  virtual bool allowWebPermissions(const std::vector<WebPermission>&) { return false; }
  // The page shows a notification, having been given leave to; `clicked` tells the page that
  // the user clicked it. Not shown unless overridden.
  virtual void showPageNotification(const PageNotification&, std::function<void()>) {}
};

// The settings that every window's content view applies to the shared web preferences.
struct WebViewSettings {
  bool developerExtras = false;
  std::string applicationName = "Tavrin";
};

class WebView {
 public:
  // Answers whether the drop was taken; the drag source is told so.
  using DropHandler = std::function<bool(const std::vector<std::string>& items)>;
  using LoadFinishedHandler = std::function<void()>;
  using CloseAnswer = std::function<void(bool mayClose)>;

  virtual ~WebView() = default;

  virtual void applySettings(const WebViewSettings& settings) = 0;
  virtual void loadUri(const std::string& uri) = 0;
  virtual void reload() = 0;
  virtual std::string uri() const = 0;

  // Evaluates `script` in the main frame; its value is not used.
  virtual void evaluateScript(const std::string& script) = 0;

  // Lets the page load these files (absolute paths, links resolved) by their file: URLs,
  // though they lie outside the public folder: the files the application handed to it. Told
  // to the page ahead of any script evaluated through the view after this call.
  virtual void grantFileLoads(const std::vector<std::string>& paths) = 0;

  // The id that the web process knows this view's page by.
  virtual std::uint64_t pageId() const = 0;

  // Files and links dropped on the view never reach the page: they arrive here, as a list of
  // paths or as the one URL text. A drag that started in this same view is refused earlier.
  virtual void setDropHandler(DropHandler handler) = 0;

  // Called whenever the main frame has finished loading.
  virtual void setLoadFinishedHandler(LoadFinishedHandler handler) = 0;

  // The bridge token that the web process showing this view's page announced through the
  // view's own page (so no other process can announce it); empty until it has. A replaced
  // web process announces its own.
  virtual std::string bridgeToken() const { return {}; }
  // Asks the page whether it may close, as closing its window would: its beforeunload
  // handlers run, and a page that asks to stay gets the desktop's question. Answers later, on
  // the main thread: true when the page may close (it did not ask, or the user chose to
  // leave), false when the user chose to stay. The page stays loaded either way. Questions
  // asked while one is open share its answer.
  virtual void askToClose(CloseAnswer answer) = 0;

  // Until it is set, the engine's defaults answer every question of WebViewUiDelegate.
  virtual void setUiDelegate(WebViewUiDelegate* delegate) = 0;
};

}  // namespace tavrin::platform
