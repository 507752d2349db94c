#pragma once
#include <filesystem>
#include <string_view>

namespace tavrin::server {

// The media type that the local server sends for a file, chosen by its extension (case does not
// matter); "application/octet-stream" for extensions it does not know.
std::string_view mimeTypeForPath(const std::filesystem::path& path);

}  // namespace tavrin::server
