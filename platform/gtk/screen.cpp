#include "platform/gtk/screen.h"

#include <cmath>
#include <string_view>

namespace tavrin::platform::gtk {

namespace {
GdkMonitor* primaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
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
  int y = monitor.y + monitor.height - static_cast<int>(std::lround(bottomLeft.y)) - height;
  return GdkRectangle{x, y, width, height};
}

bool windowsPlaceThemselves() {
  GdkDisplay* display = gdk_display_get_default();
  return !display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkWaylandDisplay";
}

}  // namespace tavrin::platform::gtk
