#pragma once
#include <string>
#include <string_view>

namespace tavrin::files {

// The path that a file operation acts on, made from the path text that the page gave: a
// relative text is taken from the process's current working directory, "~" is an ordinary
// name, and the result ends with "/" when it names an existing folder (a link to one included)
// or when the text itself ends with "/". Nothing else changes: spaces, "%", non-ASCII letters,
// "." and ".." come out as they went in, and a text written like a URL is a relative path.
// Throws std::filesystem::filesystem_error when the working directory cannot be read, and
// what refusePathWithNul() throws.
std::string normalizePathArgument(std::string_view text);

// Throws std::invalid_argument when the path text holds a NUL: the system would read the path
// only up to it and act on another file. Every path the file operations use passes here first.
void refusePathWithNul(std::string_view text);

}  // namespace tavrin::files
