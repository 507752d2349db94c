#pragma once
#include <string>

namespace tavrin::platform {

// Names the calling thread as debuggers and /proc show it (at most 15 bytes are kept).
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();

}  // namespace tavrin::platform
