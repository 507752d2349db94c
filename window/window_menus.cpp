// The window object's menu binding. The work is MenuBinding's.
#include "window/window.h"

namespace tavrin::window {

void Window::setMenuProperty(const bridge::Argument& argument) {
  menuBinding_.setMenuProperty(argument);
}

void Window::exposeMenus(Exposure& exposure) {
  exposure.operation("setMenuProperty:", &Window::setMenuProperty, "setMenuProperty");
}

}  // namespace tavrin::window
