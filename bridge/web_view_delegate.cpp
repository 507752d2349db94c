#include "bridge/web_view_delegate.h"

namespace tavrin::bridge {

WebViewDelegate::WebViewDelegate(ShellContext& shell, std::weak_ptr<platform::WebView> webView,
                                 std::shared_ptr<const BridgeObjectTable> table)
    : context_{shell, std::move(webView), std::make_shared<PageScripts>()},
      table_(std::move(table)) {
  // The root is handle 1 of its own page; the table does not own it, and this first handout
  // is never given back, so the number stays.
  std::shared_ptr<BridgeObject> self(std::shared_ptr<BridgeObject>(), this);
  handles_.handleFor(self);
}

WebViewDelegate::~WebViewDelegate() = default;

void WebViewDelegate::webViewDidClearWindowObject() {
  for (const BridgeObjectFactory* factory : table_->creationOrder()) {
    if (objects_.count(factory->property)) continue;
    if (factory->available && !factory->available()) continue;
    if (factory->availableIn && !factory->availableIn(context_)) continue;
    if (auto made = factory->make(context_)) objects_.emplace(factory->property, std::move(made));
  }
}

std::shared_ptr<BridgeObject> WebViewDelegate::object(std::string_view property) const {
  auto found = objects_.find(std::string(property));
  return found == objects_.end() ? nullptr : found->second;
}

void WebViewDelegate::setObject(std::string_view property, std::shared_ptr<BridgeObject> object) {
  if (object)
    objects_[std::string(property)] = std::move(object);
  else
    objects_.erase(std::string(property));
}

}  // namespace tavrin::bridge
