#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::platform {

struct StatusMenuEntry {
  std::string title;
  long long tag = 0;
};

struct StatusIconOptions {
  // The application's identifier and display name, as the tray names the icon.
  std::string id;
  std::string title;
  // A PNG or SVG file; empty shows the tray's placeholder.
  std::string iconPath;
  std::string tooltip;
  // The icon's menu, in order.
  std::vector<StatusMenuEntry> items;
};

// One icon in the desktop's tray; it leaves the tray when destroyed. Main thread.
class StatusIcon {
 public:
  virtual ~StatusIcon() = default;
};

// The desktop's tray. Where no tray host runs, an icon waits for one (the first time this is
// logged) and appears when one starts. Main thread.
class StatusIcons {
 public:
  virtual ~StatusIcons() = default;

  // The user activated the icon (a click on it).
  using Activated = std::function<void()>;
  // The user chose one of the menu's entries.
  using Chosen = std::function<void(const StatusMenuEntry& entry)>;

  virtual std::unique_ptr<StatusIcon> show(StatusIconOptions options, Activated activated,
                                           Chosen chosen) = 0;
};

}  // namespace tavrin::platform
