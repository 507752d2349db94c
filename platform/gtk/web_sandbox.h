#pragma once
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrin::platform::gtk {

// WebKit starts its web processes through this bubblewrap, the path it was built with.
inline constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// Why bubblewrap cannot make the namespaces and mounts the web processes' sandbox needs here
// (no binary, no user namespaces, /proc not mountable), or none when it can.
std::optional<std::string> bubblewrapFailure(const std::string& bubblewrap = kBubblewrap);

// Turns the sandbox of `context`'s web processes on with `folders` added to it, when
// bubblewrap can start; otherwise logs one line and leaves the processes unsandboxed, since a
// sandbox that cannot start would leave every window blank. Before the first web process.
void enableWebSandbox(WebKitWebContext* context, const std::vector<SandboxFolder>& folders);

}  // namespace tavrin::platform::gtk
