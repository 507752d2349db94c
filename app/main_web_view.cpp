/*
 * Routes drops from the shared platform view to the current delegate, refusing them while none is
 * set; the destructor unhooks the handler because it captures this.
 */
#include "app/main_web_view.h"

namespace tavrin::app {

MainWebView::MainWebView(std::shared_ptr<platform::WebView> view) : view_(std::move(view)) {
  view_->setDropHandler([this](const std::vector<std::string>& items) { return dropped(items); });
}

MainWebView::~MainWebView() { view_->setDropHandler({}); }

bool MainWebView::dropped(const std::vector<std::string>& items) {
  return exDelegate_ && exDelegate_->dragDropViewFileList(items, *view_);
}

}  // namespace tavrin::app
