#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_class.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::bridge {

// How the script root object gets one of its bridge objects.
struct BridgeObjectFactory {
  using Make = std::function<std::shared_ptr<BridgeObject>(const BridgeObjectContext& context)>;

  // The root object's property, e.g. "window".
  std::string property;
  // Objects are made in increasing rank; equal ranks in the order the table lists them.
  int creationRank = 0;
  Make make;
  // Asked before the object is made; while it answers false the object is not made, and it is
  // asked again at the next installation. Empty: always available.
  std::function<bool()> available;
  // The same question, for objects whose availability depends on the shared services.
  std::function<bool(const BridgeObjectContext& context)> availableIn;
};

// The bridge objects of every script root object, supplied by the application. Lists the
// root's properties in the order they are declared; also holds the root class's exposure
// table: no operation, every property a visible field, plus `requestedWindow`.
class BridgeObjectTable {
 public:
  static constexpr const char* kRequestedWindow = "requestedWindow";

  explicit BridgeObjectTable(std::vector<BridgeObjectFactory> factories);

  const std::vector<BridgeObjectFactory>& factories() const { return factories_; }
  // The factories in the order the objects are made.
  const std::vector<const BridgeObjectFactory*>& creationOrder() const { return creationOrder_; }
  const BridgeClass& rootClass() const { return rootClass_; }

 private:
  std::vector<BridgeObjectFactory> factories_;
  std::vector<const BridgeObjectFactory*> creationOrder_;
  BridgeClass rootClass_;
};

}  // namespace tavrin::bridge
