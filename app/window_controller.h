#pragma once
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/content_view.h"
#include "platform/window.h"

namespace tavrin::app {

// One window of the shell with its content view and web view.
class WindowController {
 public:
  static constexpr const char* kFrameAutosaveName = "TavrinWindow";

  // initWithURL: — `text` is resolved against the bundle's resources folder.
  static std::unique_ptr<WindowController> initWithURL(AppContext& context,
                                                       const std::string& text);
  // initWithSpecURL: — an absolute URL, used as it is.
  static std::unique_ptr<WindowController> initWithSpecURL(AppContext& context,
                                                           const std::string& url);
  // initWithRequest: — the window loads the request itself. With `openedBy`, the request of
  // that page for a new window: the web view shares the page's process and the web engine
  // loads the request into it.
  static std::unique_ptr<WindowController> initWithRequest(
      AppContext& context, const std::string& url, const platform::WebView* openedBy = nullptr);

  ~WindowController();
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // The show-window operation: shows the window and makes it key and front.
  void showWindow();

  platform::Window& window() const { return *window_; }
  ContentView& contentView() const { return *contentView_; }
  const std::string& url() const { return url_; }

  AppDelegate* appDelegate = nullptr;

 private:
  explicit WindowController(AppContext& context);
  void loadWindow(const platform::WebView* openedBy = nullptr);
  void windowDidLoad();
  // Asks for the window's page once, where the controller and not the engine loads it.
  void startLoad();
  void notificationCenter();

  AppContext& context_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<ContentView> contentView_;
  std::string url_;
  bool engineLoads_ = false;
  bool loadStarted_ = false;
};

}  // namespace tavrin::app
