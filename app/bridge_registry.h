#pragma once
#include <memory>

#include "bridge/bridge_object_table.h"

namespace tavrin::app {

// The bridge objects of every window's script root object: the composition root where each
// bridge class joins the root object under its property.
std::shared_ptr<const bridge::BridgeObjectTable> applicationBridgeObjects();

}  // namespace tavrin::app
