/*
 * Sets up a window's web view and ties it to the script bridge. The constructor runs
 * awakeFromNib(), which reads the developer flag, applies the settings, makes the delegate and
 * registers it with the bridge pages; windowResized() later only sends the page an event.
 */
#include "app/content_view.h"

#include "app/app_delegate.h"

#include <cmath>

#include "bridge/js_event_helper.h"
#include "bridge/util_tool.h"
#include "bridge/utils.h"
#include "bridge/value_conversion.h"

namespace tavrin::app {

ContentView::ContentView(AppContext& context, platform::Window& window)
    : context_(context), window_(window), webView_(window.webView()) {
  awakeFromNib();
}

// The web view has to drop its pointer first: delegate_ is declared after webView_ and so is
// destroyed before it.
ContentView::~ContentView() { webView_.view().setUiDelegate(nullptr); }

bool ContentView::developerExtrasEnabled(const platform::Bundle& bundle) {
  try {
    auto config = bridge::UtilTool::getDicFromJsonFile(bundle.publicPath() / "project.json");
    return config && bridge::booleanOr(*config, "enableDeveloperDebug", false);
  } catch (const std::exception&) {
    return false;
  }
}

void ContentView::awakeFromNib() {
  platform::WebViewSettings settings;
  settings.developerExtras = developerExtrasEnabled(context_.shell.bundle);
  settings.applicationName = "Tavrin";
  webView_.view().applySettings(settings);
  delegate_ = std::make_unique<bridge::WebViewDelegate>(context_.shell, webView_.shared(),
                                                        context_.delegate.bridgeObjects());
  delegate_->setDeveloperExtras(settings.developerExtras);
  webView_.view().setUiDelegate(delegate_.get());
  // Declared after delegate_, the registration is destroyed before the delegate it was given.
  registration_ = context_.delegate.bridgePages().add(*delegate_);
}

platform::Rect ContentView::webViewFrame() const {
  platform::Rect frame = window_.frame();
  // With a frame height of 800 and a title bar of 28.5 the view gets 772; in fullscreen it gets
  // all 800.
  double titleBar = window_.isFullscreen() ? 0 : std::trunc(bridge::titleBarHeight(window_));
  return platform::Rect{0, 0, frame.width, frame.height - titleBar};
}

void ContentView::windowResized() {
  bridge::JSEventHelper::triggerEvent(context_.shell, "orientationchange", webView_.shared());
}

}  // namespace tavrin::app
