#pragma once
#include "platform/screen_capture.h"

namespace tavrin::platform::headless {

// Answers the picture a test gives it, or refuses with `refusal` while there is none; counts
// the captures.
class HeadlessScreenCapture final : public ScreenCapture {
 public:
  ScreenCaptureResult captureMainDisplay() override {
    ++captures;
    if (picture) return ScreenCaptureResult{picture, {}};
    return ScreenCaptureResult{std::nullopt, refusal};
  }

  std::optional<ScreenPicture> picture;
  std::string refusal = "the headless desktop shows nothing";
  int captures = 0;
};

}  // namespace tavrin::platform::headless
