#pragma once
#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::modules {

// The page's `sound`: sound files of the bundle and sounds of the desktop's theme, each call
// playing on its own in the background. A sound that cannot be found plays nothing, and the
// page never sees a failure. Main thread.
class Sound final : public bridge::BridgeObject {
 public:
  explicit Sound(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  const bridge::BridgeClass& bridgeClass() const override;

  // play: — a path relative to the bundle's resources ("public/sounds/ding.wav").
  void play(const bridge::Argument& resource);
  // playSystem: — a sound-theme event id ("bell", "complete", "message").
  void playSystem(const bridge::Argument& name);

 private:
  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::modules
