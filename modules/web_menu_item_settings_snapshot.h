#pragma once
#include "bridge/bridge_object.h"
#include "platform/json.h"

namespace tavrin::modules {

// The context-menu settings table as the page receives it: an object whose read-only
// properties are the settings keys (tag1 ... tag23) with the values they held when it was made.
class WebMenuItemSettingsSnapshot final : public bridge::BridgeObject {
 public:
  explicit WebMenuItemSettingsSnapshot(Json settings) : settings_(std::move(settings)) {}

  const bridge::BridgeClass& bridgeClass() const override;
  const Json& settings() const { return settings_; }

 private:
  Json settings_;
};

}  // namespace tavrin::modules
