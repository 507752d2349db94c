#pragma once
#include <optional>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::modules {

// The page's `dock`: the badge of the application's icon, as operations and as the property
// `badge`. The label lives in the platform's dock tile, shared by every window. Main thread.
class Dock final : public bridge::BridgeObject {
 public:
  explicit Dock(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  const bridge::BridgeClass& bridgeClass() const override;

  // setBadge: — a text, or a number as its decimal text; an empty text or null shows no badge.
  void setBadge(const bridge::Argument& label);
  // The label shown, or none when there is no badge.
  std::optional<std::string> badge() const;

 private:
  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::modules
