#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/geometry.h"

namespace tavrin::platform {

class WebView;
class MenuModel;

struct WindowOptions {
  std::string title;
  Size defaultSize{1024, 768};
  // The menu tree shown in the window's menu bar, or none for a window without one.
  MenuModel* menus = nullptr;
  // The web view of the page that opened this window from script, or none. The new window's
  // web view then shares that page's web process, as the web engine requires of the view it
  // is given for a page's request; the engine itself loads the request into it.
  const WebView* openedBy = nullptr;
};

// A top-level window holding one web view. Frames are in the coordinates of geometry.h.
class Window {
 public:
  using Handler = std::function<void()>;
  // Answers whether the window may close now.
  using CloseRequestHandler = std::function<bool()>;

  virtual ~Window() = default;

  // Shows the window, minimised or not, and makes it key and front.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  virtual void setTitle(const std::string& title) = 0;

  virtual Rect frame() const = 0;
  virtual void setFrame(const Rect& frame) = 0;
  virtual void setMinSize(Size size) = 0;
  virtual void setMaxSize(Size size) = 0;
  // The frame height minus the height of the content area below the window's title bar.
  virtual double titleBarHeight() const = 0;

  virtual void minimize() = 0;
  // Whether the window is minimised, as the window system reports it or, where it reports
  // nothing, since the window asked to be.
  virtual bool isMinimized() const = 0;
  // Brings a minimised window back as it was; nothing for a window that is not minimised.
  virtual void unminimize() = 0;
  virtual void maximize() = 0;
  virtual bool isMaximized() const = 0;
  virtual void toggleFullscreen() = 0;
  virtual bool isFullscreen() const = 0;

  virtual std::shared_ptr<WebView> webView() const = 0;

  // Called after the window's size changed.
  virtual void setResizeHandler(Handler handler) = 0;
  // Called after the window moved or changed size.
  virtual void setFrameChangedHandler(Handler handler) = 0;
  // Called when the user closes the window; the window is hidden, never destroyed, by closing.
  virtual void setWillCloseHandler(Handler handler) = 0;
  // Asked when the user closes the window, before anything else: false keeps the window as it
  // is (whoever answered may hide it later). Without one, closing hides the window at once.
  virtual void setCloseRequestHandler(CloseRequestHandler handler) = 0;
};

}  // namespace tavrin::platform
