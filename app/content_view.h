#pragma once
#include <memory>

#include "app/app_context.h"
#include "app/main_web_view.h"
#include "bridge/bridge_pages.h"
#include "bridge/web_view_delegate.h"
#include "platform/window.h"

namespace tavrin::app {

// The window's content: owns its web view, applies the shared web settings and follows the
// window's size.
class ContentView {
 public:
  ContentView(AppContext& context, platform::Window& window);
  ~ContentView();
  ContentView(const ContentView&) = delete;
  ContentView& operator=(const ContentView&) = delete;

  MainWebView& webView() { return webView_; }
  // The web view's delegate: its script root object.
  bridge::WebViewDelegate& delegate() { return *delegate_; }

  // windowResized: — the web view takes the window's content area (GTK's layout gives it
  // exactly that) and the page gets an "orientationchange" event.
  void windowResized();

  // The web view's frame the resizing rule asks for, in the window's coordinates.
  platform::Rect webViewFrame() const;

  // enableDeveloperDebug of public/project.json; false when the file, the key or the
  // reading fails.
  static bool developerExtrasEnabled(const platform::Bundle& bundle);

 private:
  void awakeFromNib();

  AppContext& context_;
  platform::Window& window_;
  MainWebView webView_;
  std::unique_ptr<bridge::WebViewDelegate> delegate_;
  std::unique_ptr<bridge::BridgePages::Registration> registration_;
};

}  // namespace tavrin::app
