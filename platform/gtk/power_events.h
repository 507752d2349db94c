#pragma once
#include <gio/gio.h>

#include "platform/file_descriptor.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/power_events.h"
#include "platform/power_listeners.h"

namespace tavrin::platform::gtk {

// logind's PrepareForSleep signal on the system bus: true before the computer sleeps, false
// once it has woken. Only the owner of org.freedesktop.login1 is listened to, so no other
// client of the bus can fake the signal. Without a system bus the subscribers never hear
// anything; that is logged once.
//
// While awake it holds a logind delay lock on sleep (Inhibit "sleep", mode "delay"). When the
// computer is about to sleep, the lock goes to the subscribers as their SleepDelay and is
// released when they have all dropped it; it is taken again on waking.
class GtkPowerEvents final : public PowerEvents {
 public:
  GtkPowerEvents() = default;
  ~GtkPowerEvents() override;
  GtkPowerEvents(const GtkPowerEvents&) = delete;
  GtkPowerEvents& operator=(const GtkPowerEvents&) = delete;

  std::unique_ptr<PowerSubscription> subscribe(Handler handler) override;

 private:
  // Connects and subscribes to the signal at the first subscriber; tried once.
  void listen();
  static void onBusReady(GObject*, GAsyncResult* result, gpointer data);
  static void onPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data);
  // Asks logind for the delay lock unless it is held or asked for already.
  void takeDelayLock();
  static void onInhibited(GObject* bus, GAsyncResult* result, gpointer data);
  SleepDelay handOverDelayLock();

  PowerListeners listeners_;
  GObjectPtr<GDBusConnection> bus_;
  guint signal_ = 0;
  bool tried_ = false;
  GObjectPtr<GCancellable> connecting_;
  FileDescriptor delayLock_;
  GObjectPtr<GCancellable> inhibiting_;
  bool lockFailureLogged_ = false;
};

}  // namespace tavrin::platform::gtk
