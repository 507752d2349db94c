#include "platform/gtk/window.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/gtk/screen.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// The window object behind a GtkWindow made here.
constexpr const char* kWindowKey = "tavrin-window";

// The window manager of a Wayland session's X server may not minimise X windows at all (Weston's
// lists no _NET_WM_STATE_HIDDEN and ignores the request); there the window leaves the screen by
// being unmapped.
bool windowManagerIgnoresMinimizing(GtkWidget* window) {
  return isXWaylandServer(gtk_widget_get_display(window)) &&
         !windowManagerSupports(gtk_widget_get_screen(window), "_NET_WM_STATE_HIDDEN");
}

// X11 reports the minimised state; Wayland reports it to no client, and neither does an X
// window manager that does not minimise.
bool reportsMinimizing(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  return std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkX11Display" &&
         !windowManagerIgnoresMinimizing(window);
}
}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkApplication* application, const WindowOptions& options,
                             std::shared_ptr<GtkWebView> webView)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      webView_(std::move(webView)),
      accelerators_(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())) {
  g_object_ref_sink(window_);
  g_object_set_data(G_OBJECT(window_), kWindowKey, this);
  title_ = options.title;
  if (application) gtk_window_set_application(GTK_WINDOW(window_), application);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(options.defaultSize.width),
                              static_cast<int>(options.defaultSize.height));
  gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators_.get());

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (options.menus) {
    menuBar_ = std::make_unique<GtkMenuBarView>(*options.menus, accelerators_.get(),
                                                [this](StandardAction action) { perform(action); });
    gtk_box_pack_start(GTK_BOX(column), menuBar_->widget(), FALSE, FALSE, 0);
    gtk_widget_show(menuBar_->widget());
  }
  gtk_box_pack_start(GTK_BOX(column), webView_->widget(), TRUE, TRUE, 0);
  gtk_widget_show(webView_->widget());
  gtk_container_add(GTK_CONTAINER(window_), column);
  gtk_widget_show(column);

  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(onMapEvent), this);
  g_signal_connect(webView_->view(), "notify::title", G_CALLBACK(onPageTitle), this);
  g_signal_connect(webView_->view(), "size-allocate", G_CALLBACK(onWebViewAllocated), this);
}

GtkWindowImpl::~GtkWindowImpl() {
  if (requestTimeout_) g_source_remove(requestTimeout_);
  g_signal_handlers_disconnect_by_data(webView_->view(), this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_set_data(G_OBJECT(window_), kWindowKey, nullptr);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void GtkWindowImpl::show() {
  unminimize();
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkWindowImpl::hide() { gtk_widget_hide(window_); }

bool GtkWindowImpl::isVisible() const { return gtk_widget_get_visible(window_); }

void GtkWindowImpl::setTitle(const std::string& title) {
  title_ = title;
  const gchar* page = webkit_web_view_get_title(webView_->view());
  gtk_window_set_title(GTK_WINDOW(window_), page && *page ? page : title_.c_str());
}

// The title bar shows the page's document title, and the window's own title while the page
// has none.
void GtkWindowImpl::onPageTitle(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->setTitle(self->title_);
}

// The sizes a page asks for and reads are the window as it is seen: its title bar and borders
// included, the invisible margin that some decorations draw around them left out: the drop
// shadow of decorations the toolkit draws itself (Wayland), or of a window manager's frame
// that declares no extents.
GtkWindowImpl::Decorations GtkWindowImpl::decorations() const {
  GdkWindow* surface = gtk_widget_get_window(window_);
  if (!surface || !gtk_widget_get_mapped(window_)) return {};
  GdkRectangle seen = seenFrame();
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {std::max(0, seen.width - width), std::max(0, seen.height - height)};
}

Rect GtkWindowImpl::frame() const { return request_ ? request_->frame : windowSystemFrame(); }

Rect GtkWindowImpl::windowSystemFrame() const {
  GdkWindow* surface = gtk_widget_get_window(window_);
  // A window that the compositor maximised fills the work area of its monitor; the frame that an
  // X window manager of a Wayland session draws around it tells its extents to no one.
  if (surface && compositorPlacesWindows() && gtk_window_is_maximized(GTK_WINDOW(window_))) {
    GdkRectangle area;
    gdk_monitor_get_workarea(
        gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface), &area);
    return toBottomLeft(area);
  }
  if (surface && gtk_widget_get_mapped(window_)) return toBottomLeft(seenFrame());
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return toBottomLeft(GdkRectangle{x, y, width, height});
}

// What the toolkit draws inside its own surface, in the surface's coordinates: all of it, or
// where it draws the decorations itself, the title bar and the contents; the rest is shadow.
GdkRectangle GtkWindowImpl::drawnArea() const {
  GdkWindow* surface = gtk_widget_get_window(window_);
  GdkRectangle whole{0, 0, gdk_window_get_width(surface), gdk_window_get_height(surface)};
  if (!gtk_style_context_has_class(gtk_widget_get_style_context(window_), "csd")) return whole;
  struct Union {
    GdkRectangle area{};
    bool any = false;
  } drawn;
  gtk_container_forall(
      GTK_CONTAINER(window_),
      [](GtkWidget* child, gpointer data) {
        auto* drawn = static_cast<Union*>(data);
        if (!gtk_widget_get_visible(child)) return;
        GtkAllocation allocation;
        gtk_widget_get_allocation(child, &allocation);
        if (drawn->any)
          gdk_rectangle_union(&drawn->area, &allocation, &drawn->area);
        else
          drawn->area = allocation;
        drawn->any = true;
      },
      &drawn);
  return drawn.any ? drawn.area : whole;
}

GdkRectangle GtkWindowImpl::seenFrame() const {
  GdkWindow* surface = gtk_widget_get_window(window_);
  int x = 0, y = 0;
  gdk_window_get_origin(surface, &x, &y);
  GdkRectangle drawn = drawnArea();
  FrameExtents frame = windowManagerFrame(surface);
  return {x + drawn.x - frame.left, y + drawn.y - frame.top, drawn.width + frame.left + frame.right,
          drawn.height + frame.top + frame.bottom};
}

// The title bar and borders that an X11 window manager puts around the window: what it declares
// (_NET_FRAME_EXTENTS) or, where it declares nothing, its frame window with the margin that
// surrounds it on every side (a drop shadow) taken off. Wayland has no such frame.
GtkWindowImpl::FrameExtents GtkWindowImpl::windowManagerFrame(GdkWindow* surface) {
  if (!windowsPlaceThemselves()) return {};
  if (auto declared = declaredFrameExtents(surface)) return *declared;
  int x = 0, y = 0;
  gdk_window_get_origin(surface, &x, &y);
  GdkRectangle outer;
  gdk_window_get_frame_extents(surface, &outer);
  FrameExtents frame{x - outer.x, outer.x + outer.width - (x + gdk_window_get_width(surface)),
                     y - outer.y, outer.y + outer.height - (y + gdk_window_get_height(surface))};
  int margin = std::max(0, std::min({frame.left, frame.right, frame.bottom, frame.top}));
  return {frame.left - margin, frame.right - margin, frame.top - margin, frame.bottom - margin};
}

std::optional<GtkWindowImpl::FrameExtents> GtkWindowImpl::declaredFrameExtents(GdkWindow* surface) {
  GdkAtom type = nullptr;
  int format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(surface, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                        gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format,
                        &length, &data))
    return std::nullopt;
  std::optional<FrameExtents> extents;
  // The length asked for counts bytes on the wire; properties of format 32 arrive as longs.
  if (format == 32 && length == static_cast<int>(4 * sizeof(long))) {
    const long* value = reinterpret_cast<const long*>(data);
    extents = FrameExtents{static_cast<int>(value[0]), static_cast<int>(value[1]),
                           static_cast<int>(value[2]), static_cast<int>(value[3])};
  }
  g_free(data);
  return extents;
}

void GtkWindowImpl::setFrame(const Rect& asked) {
  if (!managed_) pendingFrame_ = asked;
  Rect frame = asked;
  if (compositorPlacesWindows()) {
    if (fillsWorkArea(frame)) {
      gtk_window_maximize(GTK_WINDOW(window_));
      return;
    }
    if (isMaximized()) gtk_window_unmaximize(GTK_WINDOW(window_));
    frame = keptInPlace(frame);
  }
  Decorations extra = decorations();
  GdkRectangle target = toTopLeft(frame);
  int width = std::max(1, target.width - extra.width);
  int height = std::max(1, target.height - extra.height);
  expectFrame(Rect{frame.x, frame.y, static_cast<double>(width + extra.width),
                   static_cast<double>(height + extra.height)});
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  if (compositorPlacesWindows()) return;
  // GTK places the window by its own reference point, which can lie in a shadow around it.
  int placedX = 0, placedY = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &placedX, &placedY);
  if (gtk_widget_get_mapped(window_)) {
    GdkRectangle seen = seenFrame();
    target.x -= seen.x - placedX;
    target.y -= seen.y - placedY;
  }
  gtk_window_move(GTK_WINDOW(window_), target.x, target.y);
}

// Where the compositor alone places windows (Wayland, XWayland), a window that asks for the whole
// work area is maximised by it, and one that asks for another place keeps its own: the frame then
// answers the place it has, not the one asked for, and the shell says once why.
bool GtkWindowImpl::fillsWorkArea(const Rect& frame) const {
  return frame == toBottomLeft(primaryMonitorWorkArea());
}

Rect GtkWindowImpl::keptInPlace(Rect frame) const {
  Rect now = windowSystemFrame();
  if (frame.x != now.x || frame.y != now.y) {
    static bool told = false;
    if (!std::exchange(told, true))
      log::system("move: this desktop places windows itself; the window stays where it is");
  }
  // The compositor keeps the top-left corner; the size is what was asked.
  frame.x = now.x;
  frame.y = now.y + now.height - frame.height;
  return frame;
}

void GtkWindowImpl::expectFrame(const Rect& frame) {
  Rect now = windowSystemFrame();
  if (requestTimeout_) g_source_remove(std::exchange(requestTimeout_, 0));
  if (frame == now) {
    request_.reset();
    return;
  }
  request_ = FrameRequest{frame, now};
  requestTimeout_ = g_timeout_add_seconds(2, onRequestTimeout, this);
}

// A move and a resize reach the window system as separate changes; the request is over once
// every part it changes has changed (to what was asked, or to what the desktop allowed), not at
// the first half of it.
bool GtkWindowImpl::FrameRequest::settledBy(const Rect& now) const {
  if (now == frame) return true;
  GdkRectangle asked = toTopLeft(frame), was = toTopLeft(before), is = toTopLeft(now);
  bool moves = asked.x != was.x || asked.y != was.y;
  bool resizes = asked.width != was.width || asked.height != was.height;
  bool moved = is.x != was.x || is.y != was.y;
  bool resized = is.width != was.width || is.height != was.height;
  return (moves || resizes) && (!moves || moved) && (!resizes || resized);
}

void GtkWindowImpl::settleRequest() {
  request_.reset();
  if (requestTimeout_) g_source_remove(std::exchange(requestTimeout_, 0));
}

gboolean GtkWindowImpl::onRequestTimeout(gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->requestTimeout_ = 0;
  self->request_.reset();
  return G_SOURCE_REMOVE;
}

void GtkWindowImpl::applySizeHints() {
  Decorations extra = decorations();
  GdkGeometry hints{};
  int mask = 0;
  if (minSize_.width > 0 || minSize_.height > 0) {
    hints.min_width = std::max(1, static_cast<int>(std::lround(minSize_.width)) - extra.width);
    hints.min_height = std::max(1, static_cast<int>(std::lround(minSize_.height)) - extra.height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (maxSize_.width > 0 || maxSize_.height > 0) {
    hints.max_width = std::max(1, static_cast<int>(std::lround(maxSize_.width)) - extra.width);
    hints.max_height = std::max(1, static_cast<int>(std::lround(maxSize_.height)) - extra.height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints,
                                static_cast<GdkWindowHints>(mask));
}

void GtkWindowImpl::setMinSize(Size size) {
  minSize_ = size;
  applySizeHints();
}

void GtkWindowImpl::setMaxSize(Size size) {
  maxSize_ = size;
  applySizeHints();
}

double GtkWindowImpl::titleBarHeight() const {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return frame().height - height;
}

void GtkWindowImpl::minimize() {
  gtk_window_iconify(GTK_WINDOW(window_));
  if (reportsMinimizing(window_) || minimizedUnreported_ || !gtk_widget_get_mapped(window_)) return;
  minimizedUnreported_ = true;
  announceMinimized(true);
  if (windowManagerIgnoresMinimizing(window_)) gtk_widget_hide(window_);
}

bool GtkWindowImpl::isMinimized() const {
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0 || minimizedUnreported_;
}

// X11 takes a window out of the minimised state when it is mapped again. Wayland has no request
// for it, and a compositor without the activation protocol ignores the request to present the
// window, so there the window is taken off the screen and put back: a window mapped anew is
// shown, with its size and its maximised or full-screen state.
void GtkWindowImpl::unminimize() {
  if (!isMinimized()) return;
  if (reportsMinimizing(window_)) {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return;
  }
  minimizedUnreported_ = false;
  announceMinimized(false);
  gtk_widget_hide(window_);
  gtk_widget_show(window_);
}

// The web engine takes a page out of sight when its view is unmapped, as X11 unmaps a
// minimised window; the view keeps its place and size.
void GtkWindowImpl::announceMinimized(bool minimized) {
  gtk_widget_set_child_visible(webView_->widget(), !minimized);
}

void GtkWindowImpl::unminimize(GtkWindow* window) {
  if (auto* self = static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(window), kWindowKey)))
    self->unminimize();
  else
    gtk_window_deiconify(window);
}

void GtkWindowImpl::minimize(GtkWindow* window) {
  if (auto* self = static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(window), kWindowKey)))
    self->minimize();
  else
    gtk_window_iconify(window);
}

bool GtkWindowImpl::isOnScreen(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  if (auto* self = static_cast<GtkWindowImpl*>(g_object_get_data(G_OBJECT(window), kWindowKey)))
    return !self->isMinimized();
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return !surface || !(gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
}

void GtkWindowImpl::maximize() { gtk_window_maximize(GTK_WINDOW(window_)); }

bool GtkWindowImpl::isMaximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

void GtkWindowImpl::toggleFullscreen() {
  if (isFullscreen())
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  else
    gtk_window_fullscreen(GTK_WINDOW(window_));
}

bool GtkWindowImpl::isFullscreen() const { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

void GtkWindowImpl::perform(StandardAction action) {
  WebKitWebView* view = webView_->view();
  auto edit = [view](const char* command) {
    webkit_web_view_execute_editing_command(view, command);
  };
  switch (action) {
    case StandardAction::None:
      break;
    case StandardAction::Help:
    case StandardAction::About:
      gtk_show_about_dialog(GTK_WINDOW(window_), "program-name", g_get_application_name(), nullptr);
      break;
    case StandardAction::Hide:
      for (GList* each = gtk_window_list_toplevels(); each; each = g_list_delete_link(each, each))
        if (gtk_widget_get_visible(GTK_WIDGET(each->data))) minimize(GTK_WINDOW(each->data));
      break;
    case StandardAction::Quit:
      if (GApplication* application = g_application_get_default()) g_application_quit(application);
      break;
    case StandardAction::CloseWindow:
      gtk_window_close(GTK_WINDOW(window_));
      break;
    case StandardAction::Undo:
      edit(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case StandardAction::Redo:
      edit(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case StandardAction::Cut:
      edit(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case StandardAction::Copy:
      edit(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case StandardAction::Paste:
      edit(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case StandardAction::SelectAll:
      edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case StandardAction::Reload:
      webkit_web_view_reload(view);
      break;
    case StandardAction::ToggleFullscreen:
      toggleFullscreen();
      break;
    case StandardAction::ZoomIn:
      webkit_web_view_set_zoom_level(view, webkit_web_view_get_zoom_level(view) * 1.1);
      break;
    case StandardAction::ZoomOut:
      webkit_web_view_set_zoom_level(view, webkit_web_view_get_zoom_level(view) / 1.1);
      break;
    case StandardAction::ZoomReset:
      webkit_web_view_set_zoom_level(view, 1.0);
      break;
    case StandardAction::Minimize:
      minimize();
      break;
  }
}

gboolean GtkWindowImpl::onDelete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->closeRequestHandler_ && !self->closeRequestHandler_()) return TRUE;
  if (self->willCloseHandler_) self->willCloseHandler_();
  gtk_widget_hide(widget);
  return TRUE;
}

gboolean GtkWindowImpl::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->request_) {
    Rect now = self->windowSystemFrame();
    if (self->request_->settledBy(now)) self->settleRequest();
  }
  if (self->frameChangedHandler_) self->frameChangedHandler_();
  return FALSE;
}

// A resize is announced once the web view has its new size, so that the page, told of it
// afterwards, already measures the new size.
void GtkWindowImpl::onWebViewAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (allocation->width == self->webViewWidth_ && allocation->height == self->webViewHeight_)
    return;
  self->webViewWidth_ = allocation->width;
  self->webViewHeight_ = allocation->height;
  if (self->resizeHandler_) self->resizeHandler_();
}

gboolean GtkWindowImpl::onMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->managed_) return FALSE;
  self->managed_ = true;
  if (auto pending = std::exchange(self->pendingFrame_, std::nullopt)) self->setFrame(*pending);
  self->applySizeHints();
  return FALSE;
}

gboolean GtkWindowImpl::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  self->state_ = event->new_window_state;
  // A window that the desktop focuses again after it was minimised is back on the screen.
  bool refocused = (event->changed_mask & GDK_WINDOW_STATE_FOCUSED) &&
                   (event->new_window_state & GDK_WINDOW_STATE_FOCUSED);
  if (self->minimizedUnreported_ && refocused) {
    self->minimizedUnreported_ = false;
    self->announceMinimized(false);
  }
  // In full screen the web view takes the whole frame.
  if (self->menuBar_ && (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN))
    gtk_widget_set_visible(self->menuBar_->widget(), !self->isFullscreen());
  return FALSE;
}

}  // namespace tavrin::platform::gtk
