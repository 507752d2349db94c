#include "platform/gtk/session_end.h"

namespace tavrin::platform::gtk {

SessionEnd::SessionEnd(GtkApplication* application) : application_(application) {
  g_object_set(application, "register-session", TRUE, nullptr);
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
