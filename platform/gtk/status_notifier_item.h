#pragma once
#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/status_icon.h"

namespace tavrin::platform::gtk {

// The tray over the session bus: each icon is a StatusNotifierItem with its menu exported as
// com.canonical.dbusmenu, registered with the desktop's org.kde.StatusNotifierWatcher. The
// protocol is spoken directly over GDBus (see status_notifier_item.cpp for why).
class GtkStatusIcons final : public StatusIcons {
 public:
  std::unique_ptr<StatusIcon> show(StatusIconOptions options, Activated activated,
                                   Chosen chosen) override;

 private:
  GDBusConnection* sessionBus();

  GObjectPtr<GDBusConnection> bus_;
  bool busTried_ = false;
  // Shared by the icons, so that a desktop without a tray host is named once.
  std::shared_ptr<bool> noHostLogged_ = std::make_shared<bool>(false);
  int shownCount_ = 0;
};

}  // namespace tavrin::platform::gtk
