#pragma once
#include <memory>

#include "bridge/bridge_object_table.h"

namespace tavrin::shell {

// The bridge objects this executable's root objects offer. The shell offers the application's
// table; a test build links a table of its own here.
std::shared_ptr<const bridge::BridgeObjectTable> bridgeObjects();

}  // namespace tavrin::shell
