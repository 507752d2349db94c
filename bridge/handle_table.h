#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "bridge/bridge_object.h"

namespace tavrin::bridge {

// The numbers by which one page knows the native objects it was given. The same object has the
// same number while the page holds it; an object handed out stays alive until the page has
// released it as often as it was handed out. Numbers are never used twice.
class HandleTable {
 public:
  static constexpr std::uint64_t kNone = 0;

  // The object's number, counting one more handout.
  std::uint64_t handleFor(const std::shared_ptr<BridgeObject>& object);
  // The object, or null for a number this table does not hold.
  std::shared_ptr<BridgeObject> object(std::uint64_t handle) const;
  // One handout of the number is given back; after the last one the table lets go of the
  // object. A number it does not hold is ignored.
  void release(std::uint64_t handle);
  size_t size() const { return objects_.size(); }

 private:
  struct Entry {
    std::shared_ptr<BridgeObject> object;
    std::uint64_t handedOut = 0;
  };

  std::uint64_t next_ = 1;
  std::unordered_map<const BridgeObject*, std::uint64_t> handles_;
  std::unordered_map<std::uint64_t, Entry> objects_;
};

}  // namespace tavrin::bridge
