#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "bridge/bridge_object_table.h"
#include "bridge/handle_table.h"
#include "bridge/page_permissions.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

// The script root object of one web view, installed as tavrin, quillojs and QVXLabJs. It makes
// its bridge objects once, at the first installation, and keeps them across reloads; each
// window has its own delegate and so its own objects. It also answers the web view's
// user-interface and navigation-policy questions (web_view_delegate_ui.cpp). Main thread.
class WebViewDelegate final : public BridgeObject, public platform::WebViewUiDelegate {
 public:
  static constexpr std::string_view kRootNames[] = {"tavrin", "quillojs", "QVXLabJs"};

  WebViewDelegate(ShellContext& shell, std::weak_ptr<platform::WebView> webView,
                  std::shared_ptr<const BridgeObjectTable> table);
  ~WebViewDelegate() override;
  WebViewDelegate(const WebViewDelegate&) = delete;
  WebViewDelegate& operator=(const WebViewDelegate&) = delete;

  const BridgeClass& bridgeClass() const override { return table_->rootClass(); }

  // webView:didClearWindowObject:forFrame: — a frame of the page got a fresh global object:
  // makes, in creation order, the objects that do not exist yet (an unavailable one is asked
  // again next time). The caller then sets the root names on the frame's window object.
  void webViewDidClearWindowObject();

  // The field under `property`, or null.
  std::shared_ptr<BridgeObject> object(std::string_view property) const;
  void setObject(std::string_view property, std::shared_ptr<BridgeObject> object);

  // The controller of the last window opened for the page, as an opaque handle that does not
  // own the controller.
  const std::shared_ptr<BridgeObject>& requestedWindow() const { return requestedWindow_; }
  void setRequestedWindow(std::shared_ptr<BridgeObject> window) {
    requestedWindow_ = std::move(window);
  }

  // The web view's questions.
  void runAlert(const std::string& message) override;
  bool runConfirm(const std::string& message) override;
  std::vector<platform::ContextMenuItem> contextMenuItems(
      const std::vector<platform::ContextMenuItem>& defaults) override;
  std::shared_ptr<platform::WebView> createWebView(const std::string& url) override;
  void webViewShow(platform::WebView& view) override;
  void webViewClose(platform::WebView& view) override;
  bool newWindowAction(const std::string& url) override;
  // One file, as the page's attributes do not count, unless the configuration lets them.
  platform::FileChooserOptions fileChooserOptions(bool pageAllowsMultiple,
                                                  bool pageAsksForFolder) override;
  // Asks with the save panel, in the Downloads folder (the home folder where the desktop names
  // none) with the suggested name; a replaced file goes to the trash.
  std::optional<std::string> downloadDestination(const std::string& suggestedName) override;
  // Hands the URL to the desktop's handler of its scheme, as app.open does; a page that is not
  // the application's own may do so only from a click or key press of the user.
  void unshownSchemeNavigation(const std::string& url, bool userGesture) override;

  // Decided by the configuration's permissions for the application's own pages (a question
  // naming the permission and the application where it says "ask", its answer kept for this
  // window); refused for every other page. web_view_permissions.cpp.
  bool allowWebPermissions(const std::vector<platform::WebPermission>& permissions) override;
  // A desktop notification, for the application's own pages only; a click raises the window
  // and tells the page.
  void showPageNotification(const platform::PageNotification& notification,
                            std::function<void()> clicked) override;

  // webView:addMessageToConsole: — a message of the page's console, from the web process:
  // logs "JavaScript console: %@:%@: %@" with the last path component of the source URL.
  void addMessageToConsole(std::string_view sourceUrl, std::uint32_t line,
                           std::string_view message);

  // The inspector's items stay in the context menu only when the configuration enables the
  // developer tools.
  void setDeveloperExtras(bool enabled) { developerExtras_ = enabled; }

  const BridgeObjectContext& context() const { return context_; }
  const std::weak_ptr<platform::WebView>& webView() const { return context_.webView; }
  // This page's handles; the root object itself is kRootHandle.
  HandleTable& handles() { return handles_; }
  static constexpr std::uint64_t kRootHandle = 1;

 private:
  BridgeObjectContext context_;
  std::shared_ptr<const BridgeObjectTable> table_;
  std::unordered_map<std::string, std::shared_ptr<BridgeObject>> objects_;
  std::shared_ptr<BridgeObject> requestedWindow_;
  HandleTable handles_;
  bool developerExtras_ = false;
  bool isOwnPage() const;
  PermissionRule askUser(const std::vector<platform::WebPermission>& permissions,
                         const std::string& page);

  // The user's answers to the questions asked for this window's pages, by permission.
  std::unordered_map<int, bool> answeredPermissions_;
};

}  // namespace tavrin::bridge
