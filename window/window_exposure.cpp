// The window object's one exposure table: every area of work adds its operations, with their
// entries of the class's name table; operations without an entry keep their default script
// names. No field is visible as a script property.
#include "window/window.h"

namespace tavrin::window {

const bridge::BridgeClass& Window::bridgeClass() const {
  static const bridge::BridgeClass table = [] {
    Exposure exposure("Window");
    exposeGeometry(exposure);
    exposeFileOperations(exposure);
    exposeStoredData(exposure);
    exposeTasks(exposure);
    exposeMenus(exposure);
    exposeCapture(exposure);
    exposePanels(exposure);
    exposeRecentDocuments(exposure);
    exposeDrops(exposure);
    exposeCore(exposure);
    return bridge::BridgeClass(exposure);
  }();
  return table;
}

}  // namespace tavrin::window
