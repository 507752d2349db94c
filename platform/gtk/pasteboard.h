#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/pasteboard.h"

namespace tavrin::platform::gtk {

// The CLIPBOARD selection of the default display.
class GtkPasteboard final : public Pasteboard {
 public:
  void setText(const std::string& text) override;
  // Asks the clipboard's owner, in this process or another, and runs a nested main loop until
  // it answers.
  std::optional<std::string> text() override;

 private:
  static GtkClipboard* clipboard();
};

}  // namespace tavrin::platform::gtk
