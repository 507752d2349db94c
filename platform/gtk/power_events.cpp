#include "platform/gtk/power_events.h"

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

GtkPowerEvents::~GtkPowerEvents() {
  if (signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_);
}

std::unique_ptr<PowerSubscription> GtkPowerEvents::subscribe(Handler handler) {
  listen();
  return listeners_.add(std::move(handler));
}

void GtkPowerEvents::listen() {
  if (tried_) return;
  tried_ = true;
  GlibError error;
  bus_ =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, error.out()));
  if (!bus_) {
    log::system("No system bus, so no sleep and wake events: %s", error.message().c_str());
    return;
  }
  signal_ = g_dbus_connection_signal_subscribe(
      bus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onPrepareForSleep, this,
      nullptr);
}

void GtkPowerEvents::onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean sleeping = FALSE;
  g_variant_get(parameters, "(b)", &sleeping);
  static_cast<GtkPowerEvents*>(data)->listeners_.notify(sleeping ? PowerChange::WillSleep
                                                                 : PowerChange::DidWake);
}

}  // namespace tavrin::platform::gtk
