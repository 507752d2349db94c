// The root object's answers to its web view: script dialogs, console messages, the context
// menu, windows and links that a page opens, and the file input's chooser.
#include <string>

#include "bridge/web_view_delegate.h"
#include "bridge/window_services.h"
#include "channel/origin_policy.h"
#include "platform/log.h"

namespace tavrin::bridge {

namespace {
// Back, Forward, Reload, and items without a tag of their own; compared as unsigned numbers,
// so a negative tag is never one of them.
bool isRemovedTag(int tag) {
  switch (static_cast<unsigned>(tag)) {
    case 0:
    case 9:
    case 10:
    case 12:
      return true;
    default:
      return false;
  }
}

std::string_view lastPathComponent(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  while (url.size() > 1 && url.back() == '/') url.remove_suffix(1);
  size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}
}  // namespace

void WebViewDelegate::runAlert(const std::string& message) {
  platform::Alert alert{message, "", {"OK"}, platform::AlertStyle::Warning};
  context_.shell.platform.alerts().runModal(alert, context_.webView.lock().get());
}

bool WebViewDelegate::runConfirm(const std::string& message) {
  platform::Alert alert{message, "", {"Yes", "No"}, platform::AlertStyle::Warning};
  return context_.shell.platform.alerts().runModal(alert, context_.webView.lock().get()) == 0;
}

void WebViewDelegate::addMessageToConsole(std::string_view sourceUrl, std::uint32_t line,
                                          std::string_view message) {
  std::string file(lastPathComponent(sourceUrl));
  std::string text(message);
  log::system("JavaScript console: %s:%u: %s", file.c_str(), line, text.c_str());
}

std::vector<platform::ContextMenuItem> WebViewDelegate::contextMenuItems(
    const std::vector<platform::ContextMenuItem>& defaults) {
  std::vector<platform::ContextMenuItem> shown;
  for (const platform::ContextMenuItem& item : defaults) {
    if (isRemovedTag(item.tag) || (item.developer && !developerExtras_)) continue;
    shown.push_back(item);
  }
  return shown;
}

std::shared_ptr<platform::WebView> WebViewDelegate::createWebView(const std::string& url) {
  auto view = context_.webView.lock();
  WindowServices* windows = context_.shell.windows;
  if (!view || !windows) return nullptr;
  WindowServices::RequestedWindow opened = windows->openRequestedWindow(url, *view);
  if (!opened.controller) return nullptr;
  // The last window asked for; an earlier one stays open.
  setRequestedWindow(opened.controller);
  return opened.webView;
}

void WebViewDelegate::webViewShow(platform::WebView& view) {
  if (WindowServices* windows = context_.shell.windows)
    if (platform::Window* window = windows->windowOf(view)) window->show();
}

// The window is hidden, as closing any window hides it; it lives until the application ends.
void WebViewDelegate::webViewClose(platform::WebView& view) {
  if (WindowServices* windows = context_.shell.windows)
    if (platform::Window* window = windows->windowOf(view)) window->hide();
}

// A link to another origin goes to the desktop's handler for it, the user's browser for a web
// page; the application's own pages open in a window of their own.
bool WebViewDelegate::newWindowAction(const std::string& url) {
  if (auto file = OriginPolicy::filePathOf(url)) {
    auto inside = file->lexically_relative(context_.shell.bundle.publicPath().lexically_normal());
    if (!inside.empty() && *inside.begin() != "..") return false;
  } else if (auto view = context_.webView.lock()) {
    auto origin = OriginPolicy::originOf(url);
    if (origin && origin == OriginPolicy::originOf(view->uri())) return false;
  }
  if (!context_.shell.platform.workspace().openUri(url))
    log::system("no application opens %s", url.c_str());
  return true;
}

platform::FileChooserOptions WebViewDelegate::fileChooserOptions(bool) {
  // One file, whatever the page's multiple attribute says.
  return platform::FileChooserOptions{false, false};
}

}  // namespace tavrin::bridge
