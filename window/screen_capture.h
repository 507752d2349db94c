#pragma once
#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::window {

// A picture of the main display written as a PNG file, taken through the platform's screen
// capture and encoded by the file writer's image encoder. Main thread.
class ScreenCapture {
 public:
  explicit ScreenCapture(const bridge::BridgeObjectContext& context) : context_(context) {}
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // The main display as a PNG file at `filePath`; answers `success`, and `error` when it was
  // not written.
  void capture(const bridge::Argument& argument);

 private:
  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
};

}  // namespace tavrin::window
