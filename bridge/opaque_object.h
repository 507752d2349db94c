#pragma once
#include <any>
#include <memory>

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

// The object `last` holds while its value equals `value`; otherwise a new one holding `value`,
// which `last` then keeps. An accessor that hands the page the same native value again so
// hands out the same object, which the page's handle table only counts.
template <typename T>
std::shared_ptr<OpaqueObject> sameOrNewOpaqueObject(std::shared_ptr<OpaqueObject>& last,
                                                    const T& value) {
  const T* held = last ? std::any_cast<T>(&last->value()) : nullptr;
  if (!held || !(*held == value)) last = std::make_shared<OpaqueObject>(value);
  return last;
}

}  // namespace tavrin::bridge
