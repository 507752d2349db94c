#pragma once
#include "platform/screen_capture.h"

namespace tavrin::platform::gtk {

// The primary monitor's picture: read from the X11 root window through GDK where the X server
// holds the screen; elsewhere (Wayland, and X11 clients of a Wayland session) asked of the
// desktop portal's screenshot interface, which may ask the user first.
class GtkScreenCapture final : public ScreenCapture {
 public:
  ScreenCaptureResult captureMainDisplay() override;

  // The portal's way alone, whatever the display; the picture is the one the portal saved.
  static ScreenCaptureResult captureThroughPortal();
};

}  // namespace tavrin::platform::gtk
