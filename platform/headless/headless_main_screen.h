#pragma once
#include <optional>

#include "platform/main_screen.h"

namespace tavrin::platform::headless {

// A screen of the size a test gives it, with a strip at the bottom left to a dock; `present`
// false takes the screen away.
class HeadlessMainScreen final : public MainScreen {
 public:
  std::optional<Rect> frame() const override {
    if (!present) return std::nullopt;
    return screenFrame;
  }
  std::optional<Rect> visibleFrame() const override {
    if (!present) return std::nullopt;
    return visible;
  }

  bool present = true;
  Rect screenFrame{0, 0, 1280, 800};
  Rect visible{0, 40, 1280, 760};
};

}  // namespace tavrin::platform::headless
