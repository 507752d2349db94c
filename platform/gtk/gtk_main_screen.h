#pragma once
#include "platform/main_screen.h"

namespace tavrin::platform::gtk {

// The primary monitor of the default display; its work area comes from the window manager.
class GtkMainScreen final : public MainScreen {
 public:
  std::optional<Rect> frame() const override;
  std::optional<Rect> visibleFrame() const override;
};

}  // namespace tavrin::platform::gtk
