#pragma once
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/platform.h"

namespace tavrin::platform::gtk {

// Turns the sandbox of `context`'s web processes on with `folders` added to it, when
// bubblewrap can start; otherwise logs one line and leaves the processes unsandboxed, since a
// sandbox that cannot start would leave every window blank. Before the first web process.
void enableWebSandbox(WebKitWebContext* context, const std::vector<SandboxFolder>& folders);

}  // namespace tavrin::platform::gtk
