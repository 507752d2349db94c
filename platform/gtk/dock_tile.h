#pragma once
#include <gio/gio.h>

#include <string>

#include "platform/dock_tile.h"
#include "platform/gtk/gobject_ptr.h"

namespace tavrin::platform::gtk {

// The badge as a launcher count: each change is broadcast on the session bus as the
// com.canonical.Unity.LauncherEntry signal Update for "application://<id>.desktop", which
// docks and launchers that show counts follow. Only whole numbers can be shown there; any
// other label hides the count but is kept for badgeLabel().
class GtkDockTile final : public DockTile {
 public:
  static constexpr const char* kObjectPath = "/org/tavrin/LauncherEntry";

  // `desktopId` names the application's desktop entry, without ".desktop".
  explicit GtkDockTile(std::string desktopId) : desktopId_(std::move(desktopId)) {}

  void setBadgeLabel(const std::string& label) override;
  std::string badgeLabel() const override { return label_; }

 private:
  void broadcast();
  GDBusConnection* sessionBus();

  std::string desktopId_;
  std::string label_;
  GObjectPtr<GDBusConnection> bus_;
  bool busTried_ = false;
};

}  // namespace tavrin::platform::gtk
