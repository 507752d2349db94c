/*
 * Sends desktop notifications over the session bus and runs a callback when the user opens one.
 * post() asks the server for its capabilities, onCapabilitiesReply() builds the message to suit
 * and sends it, and onNotifyReply() files the callback under the id the server gave. onSignal()
 * later looks that id up. The replies and signals hold only weak references to the table of
 * callbacks, so they may arrive after the GtkNotifications object has gone.
 */
#include "platform/gtk/notifications.h"

#include <string_view>

#include "platform/gtk/display_text.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// The key the desktop notification standard reserves for a click on the notification itself;
// onSignal() reacts to no other action.
constexpr const char* kDefaultAction = "default";
// The sound theme's event for a new message, the desktop's default notification sound.
constexpr const char* kDefaultSound = "message-new-instant";
// Applies to each call separately. available() waits for its answers, so its two questions can
// hold the caller for about 4 seconds together.
constexpr int kBusTimeoutMs = 2000;

// What one post() needs until its last reply. It holds copies, since the caller's notification may
// be gone by then, and travels as a raw pointer through both calls until onNotifyReply() frees it.
struct PendingPost {
  std::weak_ptr<void> waiting;
  std::string applicationName;
  DesktopNotification notification;
  Notifications::Activated activated;
};

// The body with the three characters that start markup written as entities, so that a server
// that reads bodies as markup shows the text as it is. Quotes need no escaping outside
// attribute values, and some servers show their entities literally.
std::string markupEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // One pass over the source text, so the ampersand of an entity just written is not escaped a
  // second time.
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Whether the GetCapabilities answer lists body markup; a server that did not answer is taken
// to read markup, since an escaped body on a plain server is still readable.
bool readsBodyMarkup(GVariant* capabilities) {
  if (!capabilities) return true;
  GVariant* list = g_variant_get_child_value(capabilities, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(list, &count);
  bool markup = false;
  for (gsize i = 0; i < count && !markup; ++i) markup = g_str_equal(names[i], "body-markup");
  // Frees the array alone; the strings belong to `list`, which therefore has to be released after
  // the last comparison.
  g_free(names);
  g_variant_unref(list);
  return markup;
}
}  // namespace

GtkNotifications::GtkNotifications(std::string applicationName)
    : applicationName_(std::move(applicationName)) {}

GtkNotifications::~GtkNotifications() {
  // Unsubscribing also leads GLib to free the weak pointer that was handed over with the
  // subscription.
  if (bus_ && subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

GDBusConnection* GtkNotifications::bus() {
  // The connection is tried once. A failure is remembered too, so later calls return null without
  // another attempt or warning.
  if (busTried_) return bus_.get();
  busTried_ = true;
  GError* error = nullptr;
  bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus_) {
    log::warning("notifications: no session bus (%s)", error ? error->message : "unknown");
    g_clear_error(&error);
    return nullptr;
  }
  // With no member name given, both ActionInvoked and NotificationClosed arrive through this one
  // subscription. The handler gets its own heap-allocated weak pointer instead of `this`, which a
  // late signal could outlive.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kName, kName, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
      new std::weak_ptr<Waiting>(waiting_),
      [](gpointer data) { delete static_cast<std::weak_ptr<Waiting>*>(data); });
  return bus_.get();
}

// Whether the bus daemon lists the server's name in the answer of `method` (NameHasOwner, or
// ListActivatableNames for a server the bus starts on demand).
bool GtkNotifications::nameIsKnown(const char* method, const char* resultType) {
  // Needs a working connection, which available() checks first. A failed call or a timeout counts
  // as "not known".
  GError* error = nullptr;
  GVariant* parameters =
      g_str_equal(method, "NameHasOwner") ? g_variant_new("(s)", kName) : nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      parameters, G_VARIANT_TYPE(resultType), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
      &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  bool known = false;
  // `resultType` does two jobs: GLib checks the reply against it, and here it selects the
  // decoding, one boolean for "(b)" or a list of names to search for "(as)".
  if (g_str_equal(resultType, "(b)")) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    known = owned;
  } else {
    GVariant* names = g_variant_get_child_value(reply, 0);
    const gchar** list = g_variant_get_strv(names, nullptr);
    for (const gchar** each = list; each && *each && !known; ++each)
      known = g_str_equal(*each, kName);
    g_free(list);
    g_variant_unref(names);
  }
  g_variant_unref(reply);
  return known;
}

bool GtkNotifications::available() {
  if (!bus()) return false;
  // A server that is not running yet still counts when the bus can start it; that is asked only if
  // nobody owns the name.
  return nameIsKnown("NameHasOwner", "(b)") || nameIsKnown("ListActivatableNames", "(as)");
}

// The server is asked what it reads before each notification: the server that owns the name
// may change while the application runs.
void GtkNotifications::post(const DesktopNotification& notification, Activated activated) {
  GDBusConnection* connection = bus();
  // Without a bus the notification is dropped and `activated` is never called.
  if (!connection) return;
  auto* pending = new PendingPost{waiting_, applicationName_, notification, std::move(activated)};
  g_dbus_connection_call(connection, kName, kPath, kName, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
                         onCapabilitiesReply, pending);
}

void GtkNotifications::onCapabilitiesReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = G_DBUS_CONNECTION(source);
  GError* error = nullptr;
  // Null after an error, which is not reported because readsBodyMarkup() has an answer for that
  // case.
  GVariant* capabilities = g_dbus_connection_call_finish(connection, result, &error);
  g_clear_error(&error);
  auto* pending = static_cast<PendingPost*>(data);
  const DesktopNotification& notification = pending->notification;
  std::string body = displayText(notification.body.value_or(""));
  if (readsBodyMarkup(capabilities)) body = markupEscaped(body);
  if (capabilities) g_variant_unref(capabilities);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions are a flat list of key and label pairs, so these two strings make one action.
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (notification.withSound)
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(kDefaultSound));
  // The 0 asks for a new notification instead of replacing an earlier one, and the -1 leaves the
  // display time to the server. g_variant_new copies the strings and uses up both builders, so
  // neither needs clearing.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", pending->applicationName.c_str(), 0u, "",
                                       displayText(notification.title.value_or("")).c_str(),
                                       body.c_str(), &actions, &hints, -1);
  // `pending` passes on to the next reply, so it must not be freed here.
  g_dbus_connection_call(connection, kName, kPath, kName, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr,
                         onNotifyReply, pending);
}

void GtkNotifications::onNotifyReply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership first, so the early return for a refused notification frees it as well.
  std::unique_ptr<PendingPost> pending(static_cast<PendingPost*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    log::warning("notifications: the notification server did not take a notification (%s)",
                 error ? error->message : "unknown");
    g_clear_error(&error);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  auto waiting = std::static_pointer_cast<Waiting>(pending->waiting.lock());
  // If the server answers 7, the callback waits under 7 for a signal with that id. It is discarded
  // if the owner has gone in the meantime.
  if (waiting && pending->activated) waiting->byId[id] = std::move(pending->activated);
}

void GtkNotifications::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant* parameters, gpointer data) {
  // Holding a strong reference keeps the table alive through the handler, even if the callback
  // destroys the GtkNotifications object.
  auto waiting = static_cast<std::weak_ptr<Waiting>*>(data)->lock();
  if (!waiting) return;
  if (g_str_equal(signal, "ActionInvoked") &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const gchar* action = nullptr;
    // "&s" borrows the text from `parameters`, so `action` must not be freed or kept.
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto found = waiting->byId.find(id);
    if (found == waiting->byId.end() || !g_str_equal(action, kDefaultAction)) return;
    // Moved out and erased before the call, so it runs at most once and may itself change the
    // table.
    Activated activated = std::move(found->second);
    waiting->byId.erase(found);
    if (activated) activated();
  } else if (g_str_equal(signal, "NotificationClosed") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // Whatever the reason, a closed notification gives up its callback. After an activation the id
    // is already gone, and erasing it again does nothing.
    waiting->byId.erase(id);
  }
}

}  // namespace tavrin::platform::gtk
