#include "platform/gtk/session_end.h"

namespace tavrin::platform::gtk {

namespace {
// GTK registers through the session manager or, without one, through the desktop portal. Only
// one that runs already is used: asking the bus to start a portal for a desktop that has none
// would delay every launch and leave GTK's warning in the terminal.
bool sessionServiceRuns() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  for (const char* name : {"org.gnome.SessionManager", "org.freedesktop.portal.Desktop"}) {
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        1000, nullptr, nullptr);
    gboolean runs = FALSE;
    if (owned) g_variant_get(owned, "(b)", &runs);
    if (runs) return true;
  }
  return false;
}
}  // namespace

SessionEnd::SessionEnd(GtkApplication* application) : application_(application) {
  if (sessionServiceRuns()) g_object_set(application, "register-session", TRUE, nullptr);
  g_signal_connect(application, "query-end", G_CALLBACK(onQueryEnd), this);
}

SessionEnd::~SessionEnd() {
  g_signal_handlers_disconnect_by_data(application_, this);
  release();
}

// The inhibition is in place before the handler returns, since the session manager hears
// this client's answer right after the signal.
void SessionEnd::onQueryEnd(GtkApplication* application, gpointer data) {
  auto* self = static_cast<SessionEnd*>(data);
  if (!self->handler_) return;
  if (!self->inhibition_)
    self->inhibition_ =
        gtk_application_inhibit(application, gtk_application_get_active_window(application),
                                GTK_APPLICATION_INHIBIT_LOGOUT, kReason);
  self->handler_([alive = std::weak_ptr<SessionEnd*>(self->self_)](bool mayEnd) {
    std::shared_ptr<SessionEnd*> live = alive.lock();
    if (live && mayEnd) (*live)->release();
  });
}

void SessionEnd::release() {
  if (inhibition_) gtk_application_uninhibit(application_, inhibition_);
  inhibition_ = 0;
}

}  // namespace tavrin::platform::gtk
