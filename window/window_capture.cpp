// The window object's screen capture, whose work is ScreenCapture's, and the two dialog
// operations that do nothing.
#include "window/window.h"

namespace tavrin::window {

void Window::capture(const bridge::Argument& argument) { screenCapture_.capture(argument); }

void Window::openColorSelectDialog(const bridge::Argument&) {}

void Window::openFontSelectDialog(const bridge::Argument&) {}

void Window::exposeCapture(Exposure& exposure) {
  exposure.operation("capture:", &Window::capture, "capture")
      .operation("openColorSelectDialog:", &Window::openColorSelectDialog)
      .operation("openFontSelectDialog:", &Window::openFontSelectDialog);
}

}  // namespace tavrin::window
