#pragma once
#include <memory>
#include <string>

#include "bridge/bridge_object.h"
#include "bridge/main_web_view_delegate.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace tavrin::bridge {

// The application's windows as bridge objects reach them. The application shell implements it
// (it owns the window controllers) and hands it to the bridge objects through ShellContext.
// Main thread.
class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // Opens a new window with its own web view, delegate and bridge objects, showing `urlText`
  // resolved against the bundle's resources folder, and makes it the key window. The window
  // lives until the application ends. Answers an opaque handle of its controller that does not
  // own it.
  virtual std::shared_ptr<BridgeObject> openWindow(const std::string& urlText) = 0;

  // A window for a page's request (window.open, a link or form to a named frame): its own web
  // view, delegate and bridge objects, its web view sharing the process of `openedBy`, which
  // loads the request itself. It stays hidden until it is shown and lives until the
  // application ends. Answers its controller's opaque handle (none when it cannot be made) and
  // its web view.
  struct RequestedWindow {
    std::shared_ptr<BridgeObject> controller;
    std::shared_ptr<platform::WebView> webView;
  };
  virtual RequestedWindow openRequestedWindow(const std::string& url,
                                              const platform::WebView& openedBy) = 0;

  // The application's main window while it is shown, or none.
  virtual platform::Window* mainWindow() = 0;

  // The window that holds `view`, or none.
  virtual platform::Window* windowOf(const platform::WebView& view) = 0;

  // Makes `receiver` (or nobody, for null) the receiver of the files dropped on `view`; the
  // receiver must stay alive while it is set.
  virtual void setDropReceiver(const platform::WebView& view, MainWebViewDelegate* receiver) = 0;
};

}  // namespace tavrin::bridge
