/*
 * Supplies one empty exposure table shared by all wrapped values.
 */
#include "bridge/opaque_object.h"

namespace tavrin::bridge {

const BridgeClass& OpaqueObject::bridgeClass() const {
  static const BridgeClass table("OpaqueObject");
  return table;
}

}  // namespace tavrin::bridge
