#include "platform/gtk/web_view_close.h"

#include <gtk/gtk.h>

#include <utility>

namespace tavrin::platform::gtk {

namespace {
enum Response { kStay = 0, kLeave = 1 };

// The window to put the question on: the page's own, while it is on the screen.
GtkWindow* visibleToplevelOf(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!gtk_widget_is_toplevel(top) || !GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top))
    return nullptr;
  return GTK_WINDOW(top);
}
}  // namespace

PageCloseQuestion::PageCloseQuestion(WebKitWebView* view) : view_(view) {
  g_signal_connect(view, "close", G_CALLBACK(onClose), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
}

PageCloseQuestion::~PageCloseQuestion() { g_signal_handlers_disconnect_by_data(view_, this); }

void PageCloseQuestion::ask(Answer answer) {
  waiting_.push_back(std::move(answer));
  if (waiting_.size() == 1) webkit_web_view_try_close(view_);
}

void PageCloseQuestion::answer(bool mayClose) {
  for (Answer& each : std::exchange(waiting_, {})) each(mayClose);
}

// The close that a question asked for means only "may close": the view's other handlers,
// which hide a window that its page closed by script, do not see it.
void PageCloseQuestion::onClose(WebKitWebView* view, gpointer data) {
  auto* self = static_cast<PageCloseQuestion*>(data);
  if (self->waiting_.empty()) return;
  g_signal_stop_emission_by_name(view, "close");
  self->answer(true);
}

gboolean PageCloseQuestion::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                           gpointer data) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  auto* self = static_cast<PageCloseQuestion*>(data);
  bool leaves = self->userLeaves();
  webkit_script_dialog_confirm_set_confirmed(dialog, leaves);
  // A page that may go answers through "close"; one that stays is not heard of again.
  if (!leaves) self->answer(false);
  return TRUE;
}

// A page whose web process is gone has nothing left to lose.
void PageCloseQuestion::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                               gpointer data) {
  auto* self = static_cast<PageCloseQuestion*>(data);
  if (!self->waiting_.empty()) self->answer(true);
}

// Modal, with a nested main loop as the other alerts have, so the application keeps serving
// its other windows and callbacks while the user decides. Staying is the default, and
// dismissing the question stays too.
bool PageCloseQuestion::userLeaves() const {
  GtkWidget* question = gtk_message_dialog_new(
      visibleToplevelOf(view_),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kQuestion);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", kExplanation);
  gtk_window_set_title(GTK_WINDOW(question), kQuestion);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Stay", kStay);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Leave", kLeave);
  gtk_dialog_set_default_response(GTK_DIALOG(question), kStay);
  int response = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  return response == kLeave;
}

}  // namespace tavrin::platform::gtk
