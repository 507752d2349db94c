/*
 * Finds the primary monitor, converts frames between GDK's top-left coordinates and the platform
 * layer's bottom-left ones, and tells who decides where windows go. Both conversions read the
 * monitor's geometry at each call, so a frame converted before a change of monitors does not
 * convert back to the same place after it. Without a display or monitor the rectangles are all
 * zero.
 */
#include "platform/gtk/screen.h"

#include <cmath>
#include <string_view>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tavrin::platform::gtk {

namespace {
GdkMonitor* primaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // GDK may know no primary monitor; the first one stands in, and it is null when there are none.
  return monitor ? monitor : gdk_display_get_monitor(display, 0);
}
}  // namespace

GdkRectangle primaryMonitorGeometry() {
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* monitor = primaryMonitor()) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

GdkRectangle primaryMonitorWorkArea() {
  GdkRectangle area{0, 0, 0, 0};
  if (GdkMonitor* monitor = primaryMonitor()) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// On a 1920x1080 monitor at (0, 0), a frame with y 100 and height 200 gets y 1080 - (100 + 200) =
// 780.
Rect toBottomLeft(const GdkRectangle& topLeft) {
  GdkRectangle monitor = primaryMonitorGeometry();
  return Rect{static_cast<double>(topLeft.x - monitor.x),
              static_cast<double>(monitor.y + monitor.height - (topLeft.y + topLeft.height)),
              static_cast<double>(topLeft.width), static_cast<double>(topLeft.height)};
}

GdkRectangle toTopLeft(const Rect& bottomLeft) {
  GdkRectangle monitor = primaryMonitorGeometry();
  int width = static_cast<int>(std::lround(bottomLeft.width));
  int height = static_cast<int>(std::lround(bottomLeft.height));
  int x = monitor.x + static_cast<int>(std::lround(bottomLeft.x));
  // Uses the rounded height, so the bottom edge stays on the rounded y: on a monitor 1080 high at
  // y 0, y 10.4 and height 100.6 give 1080 - 10 - 101 = 969, and the frame ends at 1070.
  int y = monitor.y + monitor.height - static_cast<int>(std::lround(bottomLeft.y)) - height;
  return GdkRectangle{x, y, width, height};
}

bool windowsPlaceThemselves() {
  GdkDisplay* display = gdk_display_get_default();
  // Comparing the type's name needs no Wayland header of GDK. No display at all counts as true.
  return !display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkWaylandDisplay";
}

// Newer XWayland servers have an extension of that name; every one names its screens'
// outputs XWAYLAND0, XWAYLAND1 and so on.
bool isXWaylandServer(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "XWAYLAND", &opcode, &event, &error))
    return true;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const char* output = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    if (output && g_str_has_prefix(output, "XWAYLAND")) return true;
  }
  return false;
#else
  (void)display;
  return false;
#endif
}

bool windowManagerSupports(GdkScreen* screen, const char* hint) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_SCREEN(screen) &&
         gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern(hint, FALSE));
#else
  (void)screen;
  (void)hint;
  return false;
#endif
}

bool compositorPlacesWindows() {
  return !windowsPlaceThemselves() || isXWaylandServer(gdk_display_get_default());
}

}  // namespace tavrin::platform::gtk
