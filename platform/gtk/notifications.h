#pragma once
#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/notifications.h"

namespace tavrin::platform::gtk {

// Notifications through the freedesktop interface on the session bus: Notify with a default
// action, and ActionInvoked of that action as the click. Texts are shown as they are: a body
// goes to a server that reads markup with its markup characters escaped. Main thread.
class GtkNotifications final : public Notifications {
 public:
  explicit GtkNotifications(std::string applicationName);
  ~GtkNotifications() override;
  GtkNotifications(const GtkNotifications&) = delete;
  GtkNotifications& operator=(const GtkNotifications&) = delete;

  bool available() override;
  void post(const DesktopNotification& notification, Activated activated) override;

 private:
  // What the bus's answers and signals reach; it outlives this object while calls are out.
  struct Waiting {
    std::map<guint32, Activated> byId;
  };

  GDBusConnection* bus();
  bool nameIsKnown(const char* method, const char* resultType);
  static void onCapabilitiesReply(GObject*, GAsyncResult*, gpointer);
  static void onNotifyReply(GObject*, GAsyncResult*, gpointer);
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, gpointer);

  std::string applicationName_;
  GObjectPtr<GDBusConnection> bus_;
  bool busTried_ = false;
  guint subscription_ = 0;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
};

}  // namespace tavrin::platform::gtk
