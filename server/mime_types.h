#pragma once
#include <string_view>

namespace tavrin::server {

// The media type that the local server sends for a file, chosen by the extension of the path's
// last step (case does not matter; a name that starts with its only dot has none);
// "application/octet-stream" for extensions it does not know.
std::string_view mimeTypeForPath(std::string_view path);

}  // namespace tavrin::server
