/*
 * Lists delegates as plain pointers, each from add() until its Registration is destroyed, so the
 * list must outlive every registration.
 */
#include "bridge/bridge_pages.h"

#include <algorithm>

#include "bridge/web_view_delegate.h"

namespace tavrin::bridge {

BridgePages::Registration::~Registration() {
  auto& all = pages_.delegates_;
  all.erase(std::remove(all.begin(), all.end(), &delegate_), all.end());
}

std::unique_ptr<BridgePages::Registration> BridgePages::add(WebViewDelegate& delegate) {
  delegates_.push_back(&delegate);
  return std::make_unique<Registration>(*this, delegate);
}

WebViewDelegate* BridgePages::find(std::uint64_t pageId) const {
  // A delegate whose web view is already gone is still listed but cannot match.
  for (WebViewDelegate* delegate : delegates_)
    if (auto view = delegate->webView().lock(); view && view->pageId() == pageId) return delegate;
  return nullptr;
}

}  // namespace tavrin::bridge
