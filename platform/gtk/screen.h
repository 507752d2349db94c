#pragma once
#include <gtk/gtk.h>

#include "platform/geometry.h"

namespace tavrin::platform::gtk {

// The primary monitor's geometry and work area, in the desktop's top-left coordinates.
GdkRectangle primaryMonitorGeometry();
GdkRectangle primaryMonitorWorkArea();

// Between a frame in top-left desktop coordinates and the bottom-left, y-up coordinates of the
// platform layer, both relative to the primary monitor.
Rect toBottomLeft(const GdkRectangle& topLeft);
GdkRectangle toTopLeft(const Rect& bottomLeft);

// False on desktops (Wayland) where the compositor alone places windows.
bool windowsPlaceThemselves();

}  // namespace tavrin::platform::gtk
