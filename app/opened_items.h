#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/openable_items.h"
#include "bridge/shell_context.h"
#include "platform/platform.h"
#include "platform/web_view.h"

namespace tavrin::app {

class WindowController;

// Hands the files and links given to the application to the main window's page: files of a
// declared type as the DOM event "openfiles" (detail: the drop result, each file granted to
// the page as a dropped one is), links of a declared scheme as "openurl" (detail: {url}).
// What the page cannot receive yet waits until it has finished loading; what was not declared
// is left out with a log line. Main thread.
class OpenedItems {
 public:
  static constexpr const char* kFilesEvent = "openfiles";
  static constexpr const char* kUrlEvent = "openurl";

  OpenedItems(bridge::ShellContext& shell, OpenableItems openable);
  ~OpenedItems();
  OpenedItems(const OpenedItems&) = delete;
  OpenedItems& operator=(const OpenedItems&) = delete;

  const OpenableItems& openable() const { return openable_; }

  // The main window, whose page receives the items once it has finished loading.
  void attach(WindowController& main);
  void take(std::vector<platform::LaunchItem> items);

 private:
  void takeFile(const std::string& path);
  void takeUrl(const std::string& url);
  void deliver();

  bridge::ShellContext& shell_;
  OpenableItems openable_;
  WindowController* main_ = nullptr;
  std::weak_ptr<platform::WebView> mainView_;
  bool loaded_ = false;
  std::vector<std::string> files_;
  std::vector<std::string> urls_;
};

}  // namespace tavrin::app
