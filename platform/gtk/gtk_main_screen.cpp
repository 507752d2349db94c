/*
 * Reports the primary monitor's whole area and work area through toBottomLeft; both are empty
 * optionals when the monitor's geometry lacks a positive width or height, even for the work area.
 */
#include "platform/gtk/gtk_main_screen.h"

#include "platform/gtk/screen.h"

namespace tavrin::platform::gtk {

namespace {
bool hasMonitor() {
  GdkRectangle area = primaryMonitorGeometry();
  return area.width > 0 && area.height > 0;
}
}  // namespace

std::optional<Rect> GtkMainScreen::frame() const {
  if (!hasMonitor()) return std::nullopt;
  return toBottomLeft(primaryMonitorGeometry());
}

std::optional<Rect> GtkMainScreen::visibleFrame() const {
  if (!hasMonitor()) return std::nullopt;
  return toBottomLeft(primaryMonitorWorkArea());
}

}  // namespace tavrin::platform::gtk
