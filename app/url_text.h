#pragma once
#include <filesystem>
#include <string>

namespace tavrin::app {

// True when `text` starts with a URL scheme ("http:", "file:", ...).
bool hasUrlScheme(const std::string& text);

// The file URL of an absolute path, with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileUrlFromPath(const std::filesystem::path& path);

// `text` resolved against the folder `base`: an absolute URL text stays as it is; any other
// text names a file below `base`.
std::string resolveUrlText(const std::string& text, const std::filesystem::path& base);

}  // namespace tavrin::app
