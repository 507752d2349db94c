#pragma once
#include <string>

#include "platform/file_manager.h"

namespace tavrin::platform {

// Makes room at `path` for a file that replaces the one there, which the user agreed to
// replace: the old file goes to the desktop's trash, so that a new one that never comes has
// not destroyed it. Where the trash cannot take it, it is deleted, and the log says so. A
// folder, or nothing, at `path` is left alone. Main thread.
void setAsideReplacedFile(FileManager& files, const std::string& path);

}  // namespace tavrin::platform
