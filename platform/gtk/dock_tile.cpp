/*
 * Keeps the badge label and announces it on the session bus each time setBadgeLabel() is called,
 * even when the label is unchanged. broadcast() turns the label into a count with badgeCount() and
 * gets its connection from sessionBus(), which connects on first use.
 */
#include "platform/gtk/dock_tile.h"

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

void GtkDockTile::setBadgeLabel(const std::string& label) {
  label_ = label;
  broadcast();
}

GDBusConnection* GtkDockTile::sessionBus() {
  // Connecting is tried once: after a failure bus_ stays null, and later calls neither block nor
  // warn again.
  if (!busTried_) {
    busTried_ = true;
    GlibError error;
    bus_ = GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus_)
      log::warning("No session bus, so the badge shows nowhere: %s", error.message().c_str());
  }
  return bus_.get();
}

void GtkDockTile::broadcast() {
  GDBusConnection* bus = sessionBus();
  if (!bus) return;
  std::optional<std::int64_t> count = badgeCount(label_);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Label "3" sends count 3 with count-visible true; "new" sends count-visible false and no count.
  if (count) g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(*count));
  g_variant_builder_add(&properties, "{sv}", "count-visible",
                        g_variant_new_boolean(count.has_value()));
  std::string uri = "application://" + desktopId_ + ".desktop";
  GlibError error;
  if (!g_dbus_connection_emit_signal(bus, nullptr, kObjectPath, "com.canonical.Unity.LauncherEntry",
                                     "Update", g_variant_new("(sa{sv})", uri.c_str(), &properties),
                                     error.out()))
    log::warning("Cannot show the badge: %s", error.message().c_str());
}

}  // namespace tavrin::platform::gtk
