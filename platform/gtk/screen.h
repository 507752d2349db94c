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

// Whether the X display is the X server of a Wayland session (XWayland).
bool isXWaylandServer(GdkDisplay* display);

// Whether the X window manager of `screen` lists `hint` in _NET_SUPPORTED; false elsewhere.
bool windowManagerSupports(GdkScreen* screen, const char* hint);

// True where the compositor places windows, whatever the client asks: on Wayland, and for X
// clients of a Wayland session, whose window manager is the compositor's own (Weston's ignores
// the place an X window asks for), so that a window is maximised by the compositor there.
bool compositorPlacesWindows();

}  // namespace tavrin::platform::gtk
