// The window object's open and save panels. The work is Panels'.
#include "window/window.h"

namespace tavrin::window {

using bridge::Argument;

void Window::openFile(const Argument& argument) { panels_.openFile(argument); }

void Window::saveFile(const Argument& argument) { panels_.saveFile(argument); }

void Window::comboBoxSelectionDidChange(int index) { panels_.comboBoxSelectionDidChange(index); }

// A notification from script carries no combo box as its sender, so nothing changes.
void Window::comboBoxSelectionDidChangeFromScript(const Argument&) {}

void Window::exposePanels(Exposure& exposure) {
  exposure.operation("openFile:", &Window::openFile, "openFile")
      .operation("saveFile:", &Window::saveFile, "saveFile")
      .operation("comboBoxSelectionDidChange:", &Window::comboBoxSelectionDidChangeFromScript);
}

}  // namespace tavrin::window
