#pragma once
#include <string>

namespace tavrin::platform {

// Names the calling thread for the leveled log's thread field and, except on the process's
// main thread, as debuggers and /proc show it (at most 15 bytes there). The main thread's
// name in /proc is the process's own, which ps, top and system monitors show, so there it
// stays the executable's name.
void setCurrentThreadName(const std::string& name);
// The name given to the calling thread, or the one the system knows it by.
std::string currentThreadName();

}  // namespace tavrin::platform
