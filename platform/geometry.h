#pragma once

namespace tavrin::platform {

// Window frames use a bottom-left origin with y growing upwards, measured on the primary
// monitor, and include the window manager's decorations.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

}  // namespace tavrin::platform
