#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

// A picture of a display at its pixel size: rows from the top, 4 bytes per pixel in the order
// red, green, blue, alpha, not premultiplied.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The picture, or the reason the desktop gave none.
struct ScreenCaptureResult {
  std::optional<ScreenPicture> picture;
  std::string refusal;
};

// Pictures of the main display (the primary monitor), uncropped.
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  // Main thread; blocks until the picture is taken. Where the desktop asks the user first, the
  // main loop keeps running meanwhile.
  virtual ScreenCaptureResult captureMainDisplay() = 0;
};

}  // namespace tavrin::platform
