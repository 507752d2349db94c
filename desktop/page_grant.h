#pragma once
#include <string>

#include "bridge/bridge_object_context.h"

namespace tavrin::desktop {

// Lets the page of `context` load the item at `path`, as the panels do: by the path it was
// handed and by that path with its links resolved, ahead of any later callback.
void grantItemToPage(const bridge::BridgeObjectContext& context, const std::string& path);

}  // namespace tavrin::desktop
