#include "platform/gtk/pasteboard.h"

#include "platform/gtk/gobject_ptr.h"

namespace tavrin::platform::gtk {

GtkClipboard* GtkPasteboard::clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

void GtkPasteboard::setText(const std::string& text) {
  GtkClipboard* board = clipboard();
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  // A clipboard manager, where one runs, keeps the text after the application has ended.
  gtk_clipboard_set_can_store(board, nullptr, 0);
}

std::optional<std::string> GtkPasteboard::text() {
  GText text(gtk_clipboard_wait_for_text(clipboard()));
  if (!text.get()) return std::nullopt;
  return text.str();
}

}  // namespace tavrin::platform::gtk
