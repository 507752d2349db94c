#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "bridge/bridge_object.h"

namespace tavrin::bridge {

// The numbers by which one page knows the native objects it was given. The same object always
// has the same number; an object handed out stays alive as long as the table.
class HandleTable {
 public:
  static constexpr std::uint64_t kNone = 0;

  std::uint64_t handleFor(const std::shared_ptr<BridgeObject>& object);
  // The object, or null for a number this table never gave out.
  std::shared_ptr<BridgeObject> object(std::uint64_t handle) const;
  size_t size() const { return objects_.size(); }

 private:
  std::uint64_t next_ = 1;
  std::unordered_map<const BridgeObject*, std::uint64_t> handles_;
  std::unordered_map<std::uint64_t, std::shared_ptr<BridgeObject>> objects_;
};

}  // namespace tavrin::bridge
