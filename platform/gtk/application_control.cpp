/*
 * Raises, hides and restores the windows of one GtkApplication. hide() records the visible windows
 * and their positions in hidden_; unhide() moves and shows those the application still has, then
 * empties the list. activate() calls unhide() first, so that windows taken away by hide() can be
 * raised again.
 */
#include "platform/gtk/application_control.h"

#include "platform/gtk/window.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tavrin::platform::gtk {

namespace {
// Window managers refuse to raise a window for a request older than the user's last action;
// a request made now carries the X server's current time.
guint32 presentationTime(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}
}  // namespace

bool GtkApplicationControl::belongsToApplication(GtkWindow* window) const {
  for (GList* each = gtk_application_get_windows(application_); each; each = each->next)
    if (each->data == window) return true;
  return false;
}

void GtkApplicationControl::activate() {
  unhide();
  GtkWindow* target = gtk_application_get_active_window(application_);
  // An active window that is not visible is passed over for the first visible one in the
  // application's list; with none visible, nothing is raised.
  if (!target || !gtk_widget_get_visible(GTK_WIDGET(target))) {
    target = nullptr;
    for (GList* each = gtk_application_get_windows(application_); each && !target;
         each = each->next)
      if (gtk_widget_get_visible(GTK_WIDGET(each->data))) target = GTK_WINDOW(each->data);
  }
  if (!target) return;
  GtkWindowImpl::unminimize(target);
  gtk_window_present_with_time(target, presentationTime(target));
}

void GtkApplicationControl::hide() {
  for (GList* each = gtk_application_get_windows(application_); each; each = each->next) {
    GtkWindow* window = GTK_WINDOW(each->data);
    // This also keeps a second hide() from recording the same windows twice.
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    // The reference keeps the object's memory from being reused, so unhide() can compare the
    // pointer even after the window was destroyed.
    HiddenWindow entry{GObjectPtr<GtkWindow>::retain(window)};
    gtk_window_get_position(window, &entry.x, &entry.y);
    hidden_.push_back(std::move(entry));
  }
  // Hiding is a second pass, so signal handlers it triggers cannot change the application's window
  // list while that is being walked.
  for (HiddenWindow& entry : hidden_) gtk_widget_hide(GTK_WIDGET(entry.window.get()));
}

void GtkApplicationControl::unhide() {
  for (HiddenWindow& entry : hidden_) {
    GtkWindow* window = entry.window.get();
    // A window destroyed while hidden stays gone.
    if (!belongsToApplication(window)) continue;
    gtk_window_move(window, entry.x, entry.y);
    gtk_widget_show(GTK_WIDGET(window));
  }
  hidden_.clear();
}

void GtkApplicationControl::beep() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

}  // namespace tavrin::platform::gtk
