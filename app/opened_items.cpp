/*
 * Filters the files and links given to the application and passes the accepted ones to the main
 * window's page as DOM events. Accepted items collect in two lists, which are emptied by
 * deliver(), called either when the page finishes loading or directly from take() once a load has
 * finished. attach() has to come first, since it installs the load handler and names the window.
 */
#include "app/opened_items.h"

#include <filesystem>

#include "app/window_controller.h"
#include "bridge/js_event_helper.h"
#include "platform/log.h"
#include "window/file_description.h"
#include "window/window.h"

namespace tavrin::app {

OpenedItems::OpenedItems(bridge::ShellContext& shell, OpenableItems openable)
    : shell_(shell), openable_(std::move(openable)) {}

OpenedItems::~OpenedItems() {
  // The handler captures this, and the view may outlive this object.
  if (auto view = mainView_.lock()) view->setLoadFinishedHandler(nullptr);
}

void OpenedItems::attach(WindowController& main) {
  main_ = &main;
  mainView_ = main.contentView().webView().shared();
  main.contentView().webView().view().setLoadFinishedHandler([this] {
    loaded_ = true;
    deliver();
  });
}

void OpenedItems::take(std::vector<platform::LaunchItem> items) {
  for (const platform::LaunchItem& item : items) {
    if (item.kind == platform::LaunchItem::Kind::File)
      takeFile(item.text);
    else
      takeUrl(item.text);
  }
  if (loaded_) deliver();
}

void OpenedItems::takeFile(const std::string& path) {
  // With an error code, a path that cannot be examined is reported as no regular file instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    log::warning("Not opened: %s is not a file", path.c_str());
    return;
  }
  if (!openable_.opensFileNamed(path)) {
    log::warning("Not opened: %s is not of a document type the application declares", path.c_str());
    return;
  }
  files_.push_back(path);
}

void OpenedItems::takeUrl(const std::string& url) {
  // The log escapes what it cannot show; the page is not handed text it could not read back.
  if (!window::pageCanNameBack(url)) {
    log::warning("Ignored: the link %s is not UTF-8 text without NUL", url.c_str());
    return;
  }
  if (!openable_.opensUrl(url)) {
    log::warning("Ignored: %s is not a link of a scheme the application declares", url.c_str());
    return;
  }
  urls_.push_back(url);
}

// The window object of the page receives the files: it describes and grants them.
void OpenedItems::deliver() {
  if (!main_ || (files_.empty() && urls_.empty())) return;
  // Both lists are emptied before anything is handed over, so a call that re-enters deliver()
  // cannot send the same items twice. The clear() calls are needed because a moved-from vector has
  // no guaranteed content.
  std::vector<std::string> files = std::move(files_);
  std::vector<std::string> urls = std::move(urls_);
  files_.clear();
  urls_.clear();
  std::weak_ptr<platform::WebView> view = mainView_;
  if (!files.empty()) {
    auto page =
        std::dynamic_pointer_cast<window::Window>(main_->contentView().delegate().object("window"));
    if (!page) {
      log::warning("Not opened: the main window's page has no bridge to receive %zu files",
                   files.size());
    } else if (std::optional<Json> result = page->handOverOpenedFiles(files)) {
      bridge::JSEventHelper::triggerEvent(shell_, kFilesEvent, *result, view);
    }
  }
  for (const std::string& url : urls)
    bridge::JSEventHelper::triggerEvent(shell_, kUrlEvent, Json{{"url", url}}, view);
}

}  // namespace tavrin::app
