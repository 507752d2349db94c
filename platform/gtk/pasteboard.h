#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/pasteboard.h"

namespace tavrin::platform::gtk {

// The CLIPBOARD selection of the default display, where the display has a seat.
class GtkPasteboard final : public Pasteboard {
 public:
  void setText(const std::string& text) override;
  // Asks the clipboard's owner, in this process or another, and runs a nested main loop until
  // it answers.
  std::optional<std::string> text() override;

 private:
  // None where the display has no clipboard.
  static GtkClipboard* clipboard();
};

}  // namespace tavrin::platform::gtk
