#pragma once
#include <gtk/gtk.h>

#include <vector>

#include "platform/application_control.h"
#include "platform/gtk/gobject_ptr.h"

namespace tavrin::platform::gtk {

// Acts on the windows of one GtkApplication.
class GtkApplicationControl final : public ApplicationControl {
 public:
  explicit GtkApplicationControl(GtkApplication* application) : application_(application) {}

  void activate() override;
  void hide() override;
  void unhide() override;
  void beep() override;

 private:
  struct HiddenWindow {
    GObjectPtr<GtkWindow> window;
    int x = 0;
    int y = 0;
  };
  bool belongsToApplication(GtkWindow* window) const;

  GtkApplication* application_;
  // The windows that hide() took off the screen, with where they stood.
  std::vector<HiddenWindow> hidden_;
};

}  // namespace tavrin::platform::gtk
