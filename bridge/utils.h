#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/bundle.h"
#include "platform/window.h"

namespace tavrin::bridge {

// The window's frame height minus the height of its content area.
double titleBarHeight(const platform::Window& window);

// pathForResource: — "public/sounds/ding.mp3" names the file ding.mp3 in the resources'
// subfolder ./public/sounds; none when it does not exist.
std::optional<std::filesystem::path> pathForResource(const platform::Bundle& bundle,
                                                     const std::string& relative);

}  // namespace tavrin::bridge
