#pragma once
#include <any>

#include "bridge/bridge_object.h"

namespace tavrin::bridge {

// A native value that script may hold and pass back but not look into: no operation, no
// field. Operations that hand the page a panel, a dictionary or a window controller wrap it in
// one of these.
class OpaqueObject final : public BridgeObject {
 public:
  explicit OpaqueObject(std::any value) : value_(std::move(value)) {}
  const BridgeClass& bridgeClass() const override;
  const std::any& value() const { return value_; }

 private:
  std::any value_;
};

}  // namespace tavrin::bridge
