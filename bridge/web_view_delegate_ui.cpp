// The root object's answers to its web view: script dialogs, console messages, the context
// menu, windows and links that a page opens, the file input's chooser, downloads, and links
// the view does not show.
#include <algorithm>
#include <filesystem>
#include <string>

#include "bridge/web_view_delegate.h"
#include "bridge/window_services.h"
#include "channel/origin_policy.h"
#include "platform/log.h"
#include "platform/replaced_file.h"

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

// The engine's suggested name, reduced to a file name of the chosen folder.
std::string downloadFileName(const std::string& suggested) {
  std::string name = suggested.substr(suggested.find_last_of('/') + 1);
  return name.empty() || name == "." || name == ".." ? "download" : name;
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  auto inside = file.lexically_relative(folder.lexically_normal());
  return !inside.empty() && *inside.begin() != "..";
}

// "host" of "scheme://host[:port]", brackets kept for an IPv6 address.
std::string_view hostOf(std::string_view origin) {
  origin.remove_prefix(std::min(origin.size(), origin.find("://") + 3));
  size_t end = origin.starts_with('[') ? origin.find(']') + 1 : origin.find(':');
  return origin.substr(0, end);
}

// The application's own documents: files of the public folder, and the local server's pages,
// which are served on a loopback address.
bool isApplicationPage(const std::string& url, const std::filesystem::path& publicFolder) {
  if (auto file = OriginPolicy::filePathOf(url)) return isInside(*file, publicFolder);
  auto origin = OriginPolicy::originOf(url);
  if (!origin || !(origin->starts_with("http://") || origin->starts_with("https://"))) return false;
  std::string_view host = hostOf(*origin);
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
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
  log::console("JavaScript console: %s:%u: %s", file.c_str(), line, text.c_str());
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
    if (isInside(*file, context_.shell.bundle.publicPath())) return false;
  } else if (auto view = context_.webView.lock()) {
    auto origin = OriginPolicy::originOf(url);
    if (origin && origin == OriginPolicy::originOf(view->uri())) return false;
  }
  if (!context_.shell.platform.workspace().openUri(url))
    log::system("no application opens %s", url.c_str());
  return true;
}

platform::FileChooserOptions WebViewDelegate::fileChooserOptions(bool pageAllowsMultiple,
                                                                 bool pageAsksForFolder) {
  if (!context_.shell.fileInputAttributes) return platform::FileChooserOptions{false, false};
  return platform::FileChooserOptions{pageAllowsMultiple, pageAsksForFolder};
}

std::optional<std::string> WebViewDelegate::downloadDestination(const std::string& suggestedName) {
  platform::Platform& platform = context_.shell.platform;
  std::shared_ptr<platform::FilePanel> panel =
      platform.filePanels().createPanel(platform::FilePanel::Kind::Save);
  platform::FilePanelSettings& settings = panel->settings();
  settings.title = "Save Download";
  settings.nameFieldStringValue = downloadFileName(suggestedName);
  settings.canCreateDirectories = true;
  settings.startFolder = platform.userFolders()
                             .standardFolder(platform::StandardFolder::Downloads)
                             .value_or(platform.userFolders().homeDirectory());
  if (!panel->runModal(context_.webView.lock().get()) || panel->chosenPaths().empty()) {
    log::system("download of \"%s\" cancelled in the save panel", suggestedName.c_str());
    return std::nullopt;
  }
  std::string path = panel->chosenPaths().front();
  platform::setAsideReplacedFile(platform.fileManager(), path);
  log::system("download of \"%s\" goes to %s", suggestedName.c_str(), path.c_str());
  return path;
}

void WebViewDelegate::unshownSchemeNavigation(const std::string& url, bool userGesture) {
  auto view = context_.webView.lock();
  bool ownPage = view && isApplicationPage(view->uri(), context_.shell.bundle.publicPath());
  if (!ownPage && !userGesture) {
    log::system("refused to open %s: a page of another origin asked without the user's click",
                url.c_str());
    return;
  }
  if (context_.shell.platform.workspace().openUri(url))
    log::system("opened %s with the desktop's handler", url.c_str());
  else
    log::system("no application opens %s", url.c_str());
}

}  // namespace tavrin::bridge
