/*
 * Turns logind's sleep signal into WillSleep and DidWake for the subscribers. The first
 * subscription starts an asynchronous connection to the system bus; its callback subscribes to the
 * signal and asks for the first delay lock. Each callback gets a raw pointer to the object, so
 * both asynchronous calls carry a cancellable that the destructor cancels and the callback tests
 * before it uses the pointer. The lock moves in a cycle: asked for while awake, handed to the
 * listeners at sleep, asked for again on waking.
 */
#include "platform/gtk/power_events.h"

#include <gio/gunixfdlist.h>

#include <memory>

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

// Cancelling does not stop the callbacks from running: they still come, free their request and
// return without touching this object. The signal subscription holds a bare pointer too, so it has
// to end here.
GtkPowerEvents::~GtkPowerEvents() {
  if (connecting_) g_cancellable_cancel(connecting_.get());
  if (inhibiting_) g_cancellable_cancel(inhibiting_.get());
  if (signal_) g_dbus_connection_signal_unsubscribe(bus_.get(), signal_);
}

std::unique_ptr<PowerSubscription> GtkPowerEvents::subscribe(Handler handler) {
  listen();
  return listeners_.add(std::move(handler));
}

namespace {
// The connection may come after the power events have gone; they cancel it first.
struct BusRequest {
  GtkPowerEvents* events;
  GObjectPtr<GCancellable> cancellable;
};
}  // namespace

// The system bus is reached without blocking: the first subscriber is a page's object, made
// while the page waits for the bridge.
void GtkPowerEvents::listen() {
  if (tried_) return;
  // Set before the attempt, so a failed connection is not tried again by later subscribers.
  tried_ = true;
  connecting_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  // The request holds a reference of its own, because `connecting_` is gone by the time a late
  // callback tests the cancellable.
  auto* request = new BusRequest{
      this, GObjectPtr<GCancellable>::adopt(G_CANCELLABLE(g_object_ref(connecting_.get())))};
  g_bus_get(G_BUS_TYPE_SYSTEM, connecting_.get(), onBusReady, request);
}

void GtkPowerEvents::onBusReady(GObject*, GAsyncResult* result, gpointer data) {
  // Taken over first, so that each return below frees the request.
  std::unique_ptr<BusRequest> request(static_cast<BusRequest*>(data));
  GlibError error;
  auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, error.out()));
  if (g_cancellable_is_cancelled(request->cancellable.get())) return;
  GtkPowerEvents* self = request->events;
  self->connecting_.reset();
  if (!bus) {
    log::system("No system bus, so no sleep and wake events: %s", error.message().c_str());
    return;
  }
  self->bus_ = std::move(bus);
  self->signal_ = g_dbus_connection_signal_subscribe(
      self->bus_.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager",
      "PrepareForSleep", "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onPrepareForSleep, self, nullptr);
  self->takeDelayLock();
}

namespace {
// The answer may come after the power events have gone; they cancel the call first.
struct InhibitCall {
  GtkPowerEvents* events;
  GObjectPtr<GCancellable> cancellable;
};
}  // namespace

void GtkPowerEvents::takeDelayLock() {
  // One lock or one pending call at a time: a second wake signal while logind has yet to answer
  // starts no second call.
  if (!bus_ || delayLock_.valid() || inhibiting_) return;
  inhibiting_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  auto* call = new InhibitCall{
      this, GObjectPtr<GCancellable>::adopt(G_CANCELLABLE(g_object_ref(inhibiting_.get())))};
  const char* who = g_get_application_name();
  g_dbus_connection_call_with_unix_fd_list(
      bus_.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
      "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "sleep", who ? who : "tavrin",
                    "Lets the application's pages hear that the computer goes to sleep", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, inhibiting_.get(), onInhibited,
      call);
}

void GtkPowerEvents::onInhibited(GObject* bus, GAsyncResult* result, gpointer data) {
  GUnixFDList* rawFds = nullptr;
  GlibError error;
  GVariant* rawReply = g_dbus_connection_call_with_unix_fd_list_finish(
      G_DBUS_CONNECTION(bus), &rawFds, result, error.out());
  auto fds = GObjectPtr<GUnixFDList>::adopt(rawFds);
  std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(rawReply, g_variant_unref);
  std::unique_ptr<InhibitCall> call(static_cast<InhibitCall*>(data));
  if (g_cancellable_is_cancelled(call->cancellable.get())) return;
  GtkPowerEvents* self = call->events;
  // Cleared on failure as well; otherwise takeDelayLock() would refuse to ask again at the next
  // wake.
  self->inhibiting_.reset();
  if (!reply) {
    if (!self->lockFailureLogged_)
      log::system("Sleep does not wait for the pages: no delay lock from logind: %s",
                  error.message().c_str());
    self->lockFailureLogged_ = true;
    return;
  }
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  // The reply carries an index into the descriptor list, not a descriptor. g_unix_fd_list_get
  // returns a duplicate, which `delayLock_` owns; the list closes its own copy when `fds` goes, so
  // that copy does not keep the lock held.
  if (fds) self->delayLock_.reset(g_unix_fd_list_get(fds.get(), index, nullptr));
}

// The lock, owned by whoever holds a copy; the last copy to go closes it.
SleepDelay GtkPowerEvents::handOverDelayLock() {
  if (!delayLock_.valid()) return nullptr;
  return std::make_shared<const FileDescriptor>(std::move(delayLock_));
}

void GtkPowerEvents::onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean sleeping = FALSE;
  g_variant_get(parameters, "(b)", &sleeping);
  auto* self = static_cast<GtkPowerEvents*>(data);
  if (sleeping) {
    // No copy of the lock stays in this object, so how long sleep is delayed depends on the
    // listeners. Without a lock they get null.
    self->listeners_.notify(PowerChange::WillSleep, self->handOverDelayLock());
  } else {
    self->listeners_.notify(PowerChange::DidWake);
    // The call is asynchronous: a sleep that begins before logind answers finds no lock to hand
    // over.
    self->takeDelayLock();
  }
}

}  // namespace tavrin::platform::gtk
