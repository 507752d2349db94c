#include "bridge/handle_table.h"

namespace tavrin::bridge {

std::uint64_t HandleTable::handleFor(const std::shared_ptr<BridgeObject>& object) {
  if (!object) return kNone;
  auto [found, added] = handles_.emplace(object.get(), next_);
  if (added) objects_.emplace(next_++, object);
  return found->second;
}

std::shared_ptr<BridgeObject> HandleTable::object(std::uint64_t handle) const {
  auto found = objects_.find(handle);
  return found == objects_.end() ? nullptr : found->second;
}

}  // namespace tavrin::bridge
