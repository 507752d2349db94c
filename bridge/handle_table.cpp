/*
 * Keeps two maps in step: object address to number, and number to object with its handout count.
 */
#include "bridge/handle_table.h"

namespace tavrin::bridge {

std::uint64_t HandleTable::handleFor(const std::shared_ptr<BridgeObject>& object) {
  if (!object) return kNone;
  auto [found, added] = handles_.emplace(object.get(), next_);
  if (added) objects_.emplace(next_++, Entry{object, 0});
  ++objects_[found->second].handedOut;
  return found->second;
}

std::shared_ptr<BridgeObject> HandleTable::object(std::uint64_t handle) const {
  auto found = objects_.find(handle);
  return found == objects_.end() ? nullptr : found->second.object;
}

void HandleTable::release(std::uint64_t handle) {
  auto found = objects_.find(handle);
  if (found == objects_.end() || --found->second.handedOut > 0) return;
  // Held until the function returns, so if this is the last reference, the destructor runs after
  // both maps have dropped the object.
  std::shared_ptr<BridgeObject> gone = std::move(found->second.object);
  handles_.erase(gone.get());
  objects_.erase(found);
}

}  // namespace tavrin::bridge
