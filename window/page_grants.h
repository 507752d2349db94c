#pragma once
#include <string>

#include "bridge/bridge_object_context.h"

namespace tavrin::window {

// Lets the context's page load the item at `path` that a record hands it, before the record's
// callback runs: the item with its links resolved, and the path the record names it by.
void grantToPage(const bridge::BridgeObjectContext& context, const std::string& path);

}  // namespace tavrin::window
