// Opening, moving, sizing, minimising, maximising and full-screening windows. These operations
// catch nothing, so a failure (an argument that is not text, `open` without `url`) reaches the
// calling script as a script error.
#include <cmath>
#include <string>

#include "bridge/script_error.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "bridge/window_services.h"
#include "window/window.h"

namespace tavrin::window {

namespace {
// A number of the argument object: text is read by its leading numeric part, an absent key
// counts as 0.
double coordinate(const Json& arguments, const char* key) {
  double value = bridge::realOr(arguments, key, 0);
  if (!std::isfinite(value))
    throw bridge::ScriptError(std::string(key) + " is not a finite number");
  return value;
}

platform::Size sizeOf(const Json& arguments) {
  return platform::Size{coordinate(arguments, "width"), coordinate(arguments, "height")};
}

platform::Rect visibleFrame(platform::Platform& platform) {
  return platform.mainScreen().visibleFrame().value_or(platform::Rect{});
}
}  // namespace

void Window::open(const bridge::Argument& argument) {
  Json arguments = bridge::UtilTool::argumentObject(argument);
  const Json* url = bridge::UtilTool::member(arguments, "url");
  if (!url) throw bridge::ScriptError("open: the argument has no url");
  std::string text = bridge::readText(*url);
  bridge::WindowServices* windows = context_.shell.windows;
  if (!windows) throw bridge::ScriptError("open: this application has no window service");
  windowController_ = windows->openWindow(text);
}

void Window::move(const bridge::Argument& argument) {
  Json arguments = bridge::UtilTool::argumentObject(argument);
  double x = coordinate(arguments, "x");
  double y = coordinate(arguments, "y");
  platform::Window* window = ownWindow();
  if (!window) return;
  platform::Rect frame = window->frame();
  frame.x = x;
  frame.y = y;
  window->setFrame(frame);
}

void Window::resize(const bridge::Argument& argument) {
  platform::Size size = sizeOf(bridge::UtilTool::argumentObject(argument));
  platform::Window* window = ownWindow();
  if (!window) return;
  platform::Rect frame = window->frame();
  frame.width = size.width;
  frame.height = size.height;
  window->setFrame(frame);
}

void Window::setMinsize(const bridge::Argument& argument) {
  platform::Size size = sizeOf(bridge::UtilTool::argumentObject(argument));
  if (platform::Window* window = ownWindow()) window->setMinSize(size);
}

void Window::setMaxsize(const bridge::Argument& argument) {
  platform::Size size = sizeOf(bridge::UtilTool::argumentObject(argument));
  if (platform::Window* window = ownWindow()) window->setMaxSize(size);
}

void Window::minimize() {
  if (platform::Window* main = mainWindow()) main->minimize();
}

void Window::toggleFullscreen() {
  if (platform::Window* main = mainWindow()) main->toggleFullscreen();
}

void Window::maximize() {
  platform::Window* main = mainWindow();
  oldRestoreFrame_ = main ? main->frame() : platform::Rect{};
  platform::Rect visible = visibleFrame(context_.shell.platform);
  if (main) main->setFrame(visible);
}

bool Window::isMaximized() {
  platform::Window* main = mainWindow();
  platform::Rect frame = main ? main->frame() : platform::Rect{};
  return frame == visibleFrame(context_.shell.platform);
}

// A minimised main window comes back as it was; otherwise the frame from before the last
// maximize is given back, and there is nothing to give back before the first one.
void Window::restore() {
  platform::Window* main = mainWindow();
  if (!main) return;
  if (main->isMinimized()) {
    main->unminimize();
    return;
  }
  if (!(oldRestoreFrame_ == platform::Rect{})) main->setFrame(oldRestoreFrame_);
}

void Window::exposeGeometry(Exposure& exposure) {
  exposure.operation("open:", &Window::open, "open")
      .operation("move:", &Window::move, "move")
      .operation("resize:", &Window::resize, "resize")
      .operation("toggleFullscreen", &Window::toggleFullscreen, "toggleFullscreen")
      .operation("restore", &Window::restore, "restore")
      .operation("setMinsize:", &Window::setMinsize, "setMinsize")
      .operation("setMaxsize:", &Window::setMaxsize, "setMaxsize")
      .operation("minimize", &Window::minimize)
      .operation("maximize", &Window::maximize)
      .operation("isMaximized", &Window::isMaximized);
}

}  // namespace tavrin::window
