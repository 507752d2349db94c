#include "app/window_controller.h"

#include "app/url_text.h"

namespace tavrin::app {

WindowController::WindowController(AppContext& context) : context_(context) {}

WindowController::~WindowController() {
  if (window_) {
    context_.autosave.detach(*window_);
    window_->setResizeHandler({});
  }
}

std::unique_ptr<WindowController> WindowController::initWithURL(AppContext& context,
                                                                const std::string& text) {
  std::unique_ptr<WindowController> controller(new WindowController(context));
  controller->url_ = resolveUrlText(text, context.shell.bundle.resourcesPath());
  controller->loadWindow();
  controller->windowDidLoad();
  return controller;
}

std::unique_ptr<WindowController> WindowController::initWithSpecURL(AppContext& context,
                                                                    const std::string& url) {
  std::unique_ptr<WindowController> controller(new WindowController(context));
  controller->url_ = hasUrlScheme(url) ? url : std::string();
  controller->loadWindow();
  controller->windowDidLoad();
  return controller;
}

std::unique_ptr<WindowController> WindowController::initWithRequest(
    AppContext& context, const std::string& url, const platform::WebView* openedBy) {
  std::unique_ptr<WindowController> controller(new WindowController(context));
  controller->loadWindow(openedBy);
  controller->url_ = url;
  controller->engineLoads_ = openedBy != nullptr;
  controller->windowDidLoad();
  return controller;
}

void WindowController::loadWindow(const platform::WebView* openedBy) {
  platform::WindowOptions options;
  options.openedBy = openedBy;
  options.title =
      context_.shell.bundle.infoText("CFBundleDisplayName").value_or(context_.shell.bundle.name());
  options.menus = &context_.menus;
  window_ = context_.shell.platform.createWindow(options);
  contentView_ = std::make_unique<ContentView>(context_, *window_);
  // The page's web process and its sandbox take longer to start than anything else at launch,
  // so the load is asked for as soon as the page has its bridge objects; the saved frame and
  // the handlers are in place before the main loop turns, and so before the page can call.
  startLoad();
  context_.autosave.attach(kFrameAutosaveName, *window_);
  notificationCenter();
}

void WindowController::notificationCenter() {
  window_->setResizeHandler([this] { contentView_->windowResized(); });
}

void WindowController::windowDidLoad() { startLoad(); }

void WindowController::startLoad() {
  if (url_.empty() || engineLoads_ || loadStarted_) return;
  loadStarted_ = true;
  contentView_->webView().view().loadUri(url_);
}

void WindowController::showWindow() { window_->show(); }

}  // namespace tavrin::app
