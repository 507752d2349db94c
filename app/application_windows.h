#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/window_controller.h"
#include "bridge/window_services.h"

namespace tavrin::app {

// The application's windows as the bridge objects reach them: the main window of the
// application delegate and every window opened for a page, which this object keeps until the
// application ends (closing a window only hides it, once its page agreed). Main thread.
class ApplicationWindows final : public bridge::WindowServices {
 public:
  explicit ApplicationWindows(AppContext& context);
  ~ApplicationWindows() override;
  ApplicationWindows(const ApplicationWindows&) = delete;
  ApplicationWindows& operator=(const ApplicationWindows&) = delete;

  std::shared_ptr<bridge::BridgeObject> openWindow(const std::string& urlText) override;
  RequestedWindow openRequestedWindow(const std::string& url,
                                      const platform::WebView& openedBy) override;
  platform::Window* mainWindow() override;
  platform::Window* windowOf(const platform::WebView& view) override;
  void setDropReceiver(const platform::WebView& view,
                       bridge::MainWebViewDelegate* receiver) override;

  // Keeps a window opened for a page until the application ends; answers its opaque handle,
  // which does not own it. Closing the window asks its page first and hides the window once
  // the page may go.
  std::shared_ptr<bridge::BridgeObject> adopt(std::unique_ptr<WindowController> controller);

  const std::vector<std::unique_ptr<WindowController>>& opened() const { return opened_; }

 private:
  WindowController* controllerOf(const platform::WebView& view);

  AppContext& context_;
  std::vector<std::unique_ptr<WindowController>> opened_;
};

}  // namespace tavrin::app
