#pragma once
#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::window {

// Menu items changed from the page: hidden or shown, renamed, or bound to a page function that
// choosing the item calls in the main window's page. The menus and their named operations
// belong to the application delegate, reached through MenuServices. Main thread.
class MenuBinding {
 public:
  explicit MenuBinding(const bridge::BridgeObjectContext& context) : context_(context) {}
  MenuBinding(const MenuBinding&) = delete;
  MenuBinding& operator=(const MenuBinding&) = delete;

  // One change per call to the menu item `menuTag`; answers `callback` with an empty result.
  void setMenuProperty(const bridge::Argument& argument);

 private:
  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
};

}  // namespace tavrin::window
