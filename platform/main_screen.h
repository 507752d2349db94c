#pragma once
#include <optional>

#include "platform/geometry.h"

namespace tavrin::platform {

// The primary monitor, in the coordinates of geometry.h: its frame starts at (0, 0).
class MainScreen {
 public:
  virtual ~MainScreen() = default;

  // None when there is no screen. Main thread.
  virtual std::optional<Rect> frame() const = 0;
  // The part of the screen that panels and docks leave free (the work area).
  virtual std::optional<Rect> visibleFrame() const = 0;
};

}  // namespace tavrin::platform
