#include "platform/gtk/pasteboard.h"

#include <memory>
#include <string_view>
#include <utility>

#include "platform/gtk/gobject_ptr.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// The clipboard's own text calls measure their texts up to a NUL; these keep every byte.
void provideText(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* text = static_cast<const std::string*>(data);
  gtk_selection_data_set_text(selection, text->data(), static_cast<gint>(text->size()));
}

void forgetText(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

struct SelectionDataFree {
  void operator()(GtkSelectionData* data) const { gtk_selection_data_free(data); }
};
using SelectionData = std::unique_ptr<GtkSelectionData, SelectionDataFree>;

std::optional<std::string> utf8Contents(GtkClipboard* board, const char* target) {
  GdkAtom atom = gdk_atom_intern_static_string(target);
  SelectionData data(gtk_clipboard_wait_for_contents(board, atom));
  // Some owners answer every request with what they hold, a picture too: only text counts.
  if (!data || gtk_selection_data_get_length(data.get()) < 0 ||
      gtk_selection_data_get_data_type(data.get()) != atom)
    return std::nullopt;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data.get(), &length);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

bool anyWindowFocused() {
  bool focused = false;
  for (GList* each = gtk_window_list_toplevels(); each; each = g_list_delete_link(each, each))
    focused = focused || gtk_window_is_active(GTK_WINDOW(each->data));
  return focused;
}

// Wayland hands the clipboard's contents only to a client that has the keyboard focus; a paste
// from a window without it finds no text, and the shell says once why.
void tellWhyNothingWasPasted() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkWaylandDisplay" ||
      anyWindowFocused())
    return;
  static bool told = false;
  if (!std::exchange(told, true))
    log::system(
        "clipboard: this desktop gives the clipboard only to the window with the keyboard focus, "
        "and no window of this application has it");
}
}  // namespace

// The clipboard belongs to a seat: GDK's Wayland clipboard reaches it through the display's
// seat and fails inside GDK on a display that has none (a compositor without input devices).
// There the clipboard is unavailable: a copy changes nothing, and a paste finds no text.
GtkClipboard* GtkPasteboard::clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && gdk_display_get_default_seat(display))
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  static bool told = false;
  if (!std::exchange(told, true))
    log::system("clipboard: this display has no seat, so there is no clipboard to use");
  return nullptr;
}

void GtkPasteboard::setText(const std::string& text) {
  GtkClipboard* board = clipboard();
  if (!board) return;
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* kept = new std::string(text);
  if (!gtk_clipboard_set_with_data(board, targets, static_cast<guint>(count), &provideText,
                                   &forgetText, kept))
    delete kept;
  gtk_target_table_free(targets, count);
  // A clipboard manager, where one runs, keeps the text after the application has ended.
  gtk_clipboard_set_can_store(board, nullptr, 0);
}

std::optional<std::string> GtkPasteboard::text() {
  GtkClipboard* board = clipboard();
  if (!board) return std::nullopt;
  // The UTF-8 targets carry their length; the owner's text is taken as it is.
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8"})
    if (auto text = utf8Contents(board, target)) return text;
  GText text(gtk_clipboard_wait_for_text(board));
  if (!text.get()) {
    tellWhyNothingWasPasted();
    return std::nullopt;
  }
  return text.str();
}

}  // namespace tavrin::platform::gtk
