#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/menu_bar.h"
#include "platform/gtk/web_view.h"
#include "platform/window.h"

namespace tavrin::platform::gtk {

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkApplication* application, const WindowOptions& options,
                std::shared_ptr<GtkWebView> webView);
  ~GtkWindowImpl() override;

  void show() override;
  void hide() override;
  bool isVisible() const override;
  void setTitle(const std::string& title) override;

  Rect frame() const override;
  void setFrame(const Rect& frame) override;
  void setMinSize(Size size) override;
  void setMaxSize(Size size) override;
  double titleBarHeight() const override;

  void minimize() override;
  bool isMinimized() const override;
  void unminimize() override;
  void maximize() override;
  bool isMaximized() const override;
  void toggleFullscreen() override;
  bool isFullscreen() const override;

  std::shared_ptr<WebView> webView() const override { return webView_; }

  void setResizeHandler(Handler handler) override { resizeHandler_ = std::move(handler); }
  void setFrameChangedHandler(Handler handler) override {
    frameChangedHandler_ = std::move(handler);
  }
  void setWillCloseHandler(Handler handler) override { willCloseHandler_ = std::move(handler); }
  void setCloseRequestHandler(CloseRequestHandler handler) override {
    closeRequestHandler_ = std::move(handler);
  }

  GtkWindow* gtkWindow() const { return GTK_WINDOW(window_); }
  // Whether `window` is visible and not minimised; it need not be one of these windows.
  static bool isOnScreen(GtkWindow* window);
  // minimize() and unminimize() of the window object of `window`, or GTK's own for a window
  // that has none.
  static void minimize(GtkWindow* window);
  static void unminimize(GtkWindow* window);

 private:
  struct Decorations {
    int width = 0;
    int height = 0;
  };
  // The frame's size minus the size GTK gives and takes (gtk_window_get_size and _resize).
  Decorations decorations() const;
  struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
  };
  // The window as it is seen, title bar and borders included, in top-left desktop coordinates.
  GdkRectangle seenFrame() const;
  GdkRectangle drawnArea() const;
  static FrameExtents windowManagerFrame(GdkWindow* surface);
  static std::optional<FrameExtents> declaredFrameExtents(GdkWindow* surface);
  // The frame as the window system has it now.
  Rect windowSystemFrame() const;
  void expectFrame(const Rect& frame);
  bool fillsWorkArea(const Rect& frame) const;
  Rect keptInPlace(Rect frame) const;
  void settleRequest();
  static gboolean onRequestTimeout(gpointer);
  void applySizeHints();
  void perform(StandardAction action);
  // Wayland tells no client whether its window is minimised; the window then tells its page
  // itself, by taking the web view out of sight while it is.
  void announceMinimized(bool minimized);

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer);
  static gboolean onMapEvent(GtkWidget*, GdkEvent*, gpointer);
  static void onPageTitle(GObject*, GParamSpec*, gpointer);
  static void onWebViewAllocated(GtkWidget*, GdkRectangle*, gpointer);

  GtkWidget* window_;
  std::string title_;
  std::shared_ptr<GtkWebView> webView_;
  GObjectPtr<GtkAccelGroup> accelerators_;
  std::unique_ptr<GtkMenuBarView> menuBar_;
  GdkWindowState state_{};
  // Set by minimize() where the window system does not report the minimised state (Wayland),
  // until the window is brought back or the desktop gives it the focus again.
  bool minimizedUnreported_ = false;
  // Until the window manager has mapped the window its decorations are unknown; a frame set
  // before that is set again once they are.
  bool managed_ = false;
  std::optional<Rect> pendingFrame_;
  // A frame asked for is what frame() answers until the window system has acted on it, so that
  // a move followed at once by a resize keeps the move. A window manager that answers with
  // another frame, or not at all within a while, ends the request too.
  struct FrameRequest {
    Rect frame;
    Rect before;
    bool settledBy(const Rect& now) const;
  };
  std::optional<FrameRequest> request_;
  guint requestTimeout_ = 0;
  Size minSize_{};
  Size maxSize_{};
  int webViewWidth_ = 0;
  int webViewHeight_ = 0;
  Handler resizeHandler_;
  Handler frameChangedHandler_;
  Handler willCloseHandler_;
  CloseRequestHandler closeRequestHandler_;
};

}  // namespace tavrin::platform::gtk
