#pragma once
// Paths as text for the page: which ones the page can hand back as the same bytes, and how a
// path it cannot is named in the log.
#include <string>
#include <string_view>

namespace tavrin::bridge {

// The item's file:// URL, percent-encoded; a folder's ends in "/".
std::string fileUrlOf(const std::string& path, bool isFolder);

// `path` without the slashes it ends in, "/" kept.
std::string withoutFinalSlashes(std::string path);

// Whether `path` names a folder, a link followed.
bool isFolderAt(const std::string& path);

// Whether the page, given `path` as text, hands back the same bytes and so names the same file:
// well-formed UTF-8 without NUL. Any other byte would reach it as U+FFFD, and a text with
// U+FFFD in its place names another file; a NUL ends the path where the system reads it.
bool pageCanNameBack(std::string_view path);

// One log line saying that the item at `path` is left out of what the page receives, naming it
// by its URL, which spells every byte.
void logLeftOutOfPage(const std::string& path);

}  // namespace tavrin::bridge
