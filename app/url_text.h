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
// text is a URL reference relative to the folder's file URL, whose query, fragment and
// escapes are kept ("page.html?x=1#top", "my%20page.html"). What a URL cannot hold as it
// stands (a space, a byte beyond ASCII, a "%" that begins no escape) is percent-escaped.
std::string resolveUrlText(const std::string& text, const std::filesystem::path& base);

}  // namespace tavrin::app
