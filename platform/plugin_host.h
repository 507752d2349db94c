#pragma once
#include <tavrin/plugin.h>

namespace tavrin::platform {

// What the shell offers every plug-in module: posting on the default notification centre and
// the system log. Lives as long as the process.
const tavrin_host& pluginHost();

}  // namespace tavrin::platform
