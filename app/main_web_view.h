#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/web_view.h"

namespace tavrin::app {

class MainWebView;

// Receives the files dropped on a web view (the window object takes this role).
class MainWebViewDelegate {
 public:
  virtual ~MainWebViewDelegate() = default;
  virtual void dragDropViewFileList(const std::vector<std::string>& items, MainWebView& view) = 0;
};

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
  void dropped(const std::vector<std::string>& items);

  std::shared_ptr<platform::WebView> view_;
  MainWebViewDelegate* exDelegate_ = nullptr;
};

}  // namespace tavrin::app
