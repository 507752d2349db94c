/*
 * Shows an alert as a modal GTK message dialog and returns the index of the chosen button.
 * runModal() gives each button its index as response id, so gtk_dialog_run() hands that index
 * straight back. When an observer is set, reportShown() reads the finished dialog back from its
 * widgets and passes the result on before the nested loop starts.
 */
#include "platform/gtk/alert_service.h"

#include <gtk/gtk.h>

#include "platform/gtk/display_text.h"
#include "platform/gtk/web_view.h"

namespace tavrin::platform::gtk {

namespace {
GtkWindow* windowOf(const WebView* webView) {
  auto* view = dynamic_cast<const GtkWebView*>(webView);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view->widget());
  // For a view that sits in no window, GTK returns the topmost ancestor it finds, which need not
  // be a window; the dialog then gets no parent.
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::function<void(const GtkAlertService::Shown&)>& alertObserver() {
  static std::function<void(const GtkAlertService::Shown&)> observer;
  return observer;
}

void reportShown(GtkWidget* dialog, size_t buttons) {
  GtkAlertService::Shown shown;
  GtkMessageType type = GTK_MESSAGE_OTHER;
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  g_object_get(dialog, "message-type", &type, "text", &text, "secondary-text", &secondary, nullptr);
  shown.text = text ? text : "";
  shown.secondaryText = secondary ? secondary : "";
  // g_object_get() hands out copies of string properties, which the caller must free.
  g_free(text);
  g_free(secondary);
  shown.kind = type == GTK_MESSAGE_INFO ? "info" : type == GTK_MESSAGE_ERROR ? "error" : "warning";
  // Looks buttons up by the response ids 0 to buttons - 1 that runModal() gave them, which keeps
  // the alert's order.
  for (size_t i = 0; i < buttons; ++i)
    if (GtkWidget* button =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), static_cast<int>(i)))
      shown.buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(button)));
  alertObserver()(shown);
}

GtkMessageType messageType(AlertStyle style) {
  switch (style) {
    case AlertStyle::Informational:
      return GTK_MESSAGE_INFO;
    case AlertStyle::Critical:
      return GTK_MESSAGE_ERROR;
    case AlertStyle::Warning:
      break;
  }
  return GTK_MESSAGE_WARNING;
}
}  // namespace

void GtkAlertService::setObserver(std::function<void(const Shown&)> observer) {
  alertObserver() = std::move(observer);
}

int GtkAlertService::runModal(const Alert& alert, const WebView* webView) {
  GtkWindow* parent = windowOf(webView);
  // The message goes in as an argument to "%s", since this parameter is a printf format and a "%"
  // in the text would be read as a directive.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      messageType(alert.style), GTK_BUTTONS_NONE, "%s", displayText(alert.message).c_str());
  if (!alert.informativeText.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             displayText(alert.informativeText).c_str());
  // The title names the alert for window lists and for tools that find windows by name.
  gtk_window_set_title(GTK_WINDOW(dialog), displayText(alert.message).c_str());
  for (size_t i = 0; i < alert.buttons.size(); ++i)
    gtk_dialog_add_button(GTK_DIALOG(dialog), displayText(alert.buttons[i]).c_str(),
                          static_cast<int>(i));
  if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  // Must come before gtk_dialog_run(), which blocks until the user answers.
  if (alertObserver()) reportShown(dialog, alert.buttons.size());
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // GTK's own responses, such as closing the dialog, are negative and all become -1; a click on
  // the third button gives 2.
  return response >= 0 ? response : -1;
}

}  // namespace tavrin::platform::gtk
