#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tavrin::platform {

// Every byte of the regular file at `path`, or none when it is no regular file or cannot be
// read. Only regular files: reading a named pipe or a device could wait for ever with the page
// frozen.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace tavrin::platform
