/*
 * Opens further windows for pages, keeps their controllers, and finds the window that shows a
 * given web view. Both ways of opening end in adopt, which installs the close handling and stores
 * the controller in opened_. Lookups compare view addresses, the main window first and then
 * opened_, where hidden windows stay findable because nothing here removes an entry.
 */
#include "app/application_windows.h"

#include "app/app_delegate.h"
#include "bridge/opaque_object.h"

namespace tavrin::app {

ApplicationWindows::ApplicationWindows(AppContext& context) : context_(context) {}

ApplicationWindows::~ApplicationWindows() = default;

std::shared_ptr<bridge::BridgeObject> ApplicationWindows::openWindow(const std::string& urlText) {
  std::unique_ptr<WindowController> controller = WindowController::initWithURL(context_, urlText);
  controller->showWindow();
  return adopt(std::move(controller));
}

// Unlike openWindow, this does not show the new window.
bridge::WindowServices::RequestedWindow ApplicationWindows::openRequestedWindow(
    const std::string& url, const platform::WebView& openedBy) {
  std::unique_ptr<WindowController> controller =
      WindowController::initWithRequest(context_, url, &openedBy);
  // Taken before the move below, which leaves `controller` null.
  std::shared_ptr<platform::WebView> view = controller->contentView().webView().shared();
  return RequestedWindow{adopt(std::move(controller)), std::move(view)};
}

std::shared_ptr<bridge::BridgeObject> ApplicationWindows::adopt(
    std::unique_ptr<WindowController> controller) {
  // Moving the unique_ptr, or regrowing opened_, leaves the controller at the same address, so
  // this pointer stays good.
  WindowController* kept = controller.get();
  platform::Window& window = kept->window();
  std::weak_ptr<platform::WebView> page = kept->contentView().webView().shared();
  // The page is held weakly, so the handler does not prolong its life; once it is gone there is
  // nothing to ask. Otherwise false holds the close back, and the page's answer hides the window.
  window.setCloseRequestHandler([&window, page] {
    std::shared_ptr<platform::WebView> view = page.lock();
    if (!view) return true;
    view->askToClose([&window](bool mayClose) {
      if (mayClose) window.hide();
    });
    return false;
  });
  opened_.push_back(std::move(controller));
  return std::make_shared<bridge::OpaqueObject>(kept);
}

// Null before launch has made the main window, and also while that window is hidden.
platform::Window* ApplicationWindows::mainWindow() {
  WindowController* main = context_.delegate.windowController();
  if (!main || !main->window().isVisible()) return nullptr;
  return &main->window();
}

WindowController* ApplicationWindows::controllerOf(const platform::WebView& view) {
  // Accepts null, since the main controller may not exist yet.
  auto holds = [&view](WindowController* controller) {
    return controller && &controller->contentView().webView().view() == &view;
  };
  if (WindowController* main = context_.delegate.windowController(); holds(main)) return main;
  for (const auto& controller : opened_)
    if (holds(controller.get())) return controller.get();
  return nullptr;
}

platform::Window* ApplicationWindows::windowOf(const platform::WebView& view) {
  WindowController* controller = controllerOf(view);
  return controller ? &controller->window() : nullptr;
}

// Does nothing when no window holds the view.
void ApplicationWindows::setDropReceiver(const platform::WebView& view,
                                         bridge::MainWebViewDelegate* receiver) {
  if (WindowController* controller = controllerOf(view))
    controller->contentView().webView().setExDelegate(receiver);
}

}  // namespace tavrin::app
