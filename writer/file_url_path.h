#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::writer {

// The path of the file URL made from `text`, as the file writer names its files: a relative
// text is taken relative to the process's current directory, and trailing slashes are dropped
// (the root stays "/"). Nothing else changes: "~" is not expanded and "." and ".." stay. A
// text that names no file (see namesAFile) gives none.
std::optional<std::string> fileUrlPath(std::string_view text);

// Whether the writer may use the text as a path: it is not empty and holds no NUL, which the
// system would take as the path's end, so that another file would be written.
bool namesAFile(std::string_view text);

}  // namespace tavrin::writer
