#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

// The application's icon in the desktop's dock or launcher, with its badge. Main thread.
class DockTile {
 public:
  virtual ~DockTile() = default;

  // An empty label shows no badge.
  virtual void setBadgeLabel(const std::string& label) = 0;
  // The label last set; empty when there is no badge.
  virtual std::string badgeLabel() const = 0;
};

// What a launcher that shows counts can show of a badge label: its number when the label is a
// whole number of decimal digits (at most what 64 bits hold), else none.
std::optional<std::int64_t> badgeCount(std::string_view label);

}  // namespace tavrin::platform
