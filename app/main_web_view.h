#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bridge/main_web_view_delegate.h"
#include "platform/web_view.h"

namespace tavrin::app {

// Receives the files dropped on a web view (the window object takes this role).
using MainWebViewDelegate = bridge::MainWebViewDelegate;

// The window's web view: the platform view, with drops handed to `exDelegate`.
class MainWebView {
 public:
  explicit MainWebView(std::shared_ptr<platform::WebView> view);
  ~MainWebView();
  MainWebView(const MainWebView&) = delete;
  MainWebView& operator=(const MainWebView&) = delete;

  platform::WebView& view() const { return *view_; }
  const std::shared_ptr<platform::WebView>& shared() const { return view_; }

  MainWebViewDelegate* exDelegate() const { return exDelegate_; }
  void setExDelegate(MainWebViewDelegate* delegate) { exDelegate_ = delegate; }

 private:
  bool dropped(const std::vector<std::string>& items);

  std::shared_ptr<platform::WebView> view_;
  MainWebViewDelegate* exDelegate_ = nullptr;
};

}  // namespace tavrin::app
