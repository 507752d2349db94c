// The window object's drops: the web view's hand-over and the drop settings. The work is
// Drops'.
#include "window/window.h"

namespace tavrin::window {

using bridge::Argument;

// The web view that took the drop plays no part here: only the items go on, always with
// GrantLoads::Yes, and the answer of Drops is returned unchanged.
bool Window::dragDropViewFileList(const std::vector<std::string>& items, platform::WebView&) {
  return drops_.handOver(items, Drops::GrantLoads::Yes);
}

void Window::set_DragDropAllowFile(const Argument& argument) {
  drops_.setAllowFileFromScript(argument);
}

void Window::set_DragDropAllowDir(const Argument& argument) {
  drops_.setAllowDirectoryFromScript(argument);
}

void Window::set_DragDropAllowFileTypes(const Argument& argument) {
  drops_.setAllowedTypesFromScript(argument);
}

void Window::set_DragDropCallback(const Argument& argument) {
  drops_.setCallbackFromScript(argument);
}

// The third argument is the script name, and it need not mirror the C++ one: a page calls
// setDragDropAllowDirectory to reach set_DragDropAllowDir. Renaming a method here is therefore
// harmless to pages, while changing that text is not.
void Window::exposeDrops(Exposure& exposure) {
  exposure
      .operation("set_DragDropAllowFile:", &Window::set_DragDropAllowFile, "setDragDropAllowFile")
      .operation("set_DragDropAllowDir:", &Window::set_DragDropAllowDir,
                 "setDragDropAllowDirectory")
      .operation("set_DragDropAllowFileTypes:", &Window::set_DragDropAllowFileTypes,
                 "setDragDropAllowFileTypes")
      .operation("set_DragDropCallback:", &Window::set_DragDropCallback, "setDragDropCallback");
}

}  // namespace tavrin::window
