#pragma once
#include <string>
#include <string_view>

namespace tavrin::server {

// The path of a request target, percent-decoded: the query and fragment dropped, an absolute
// target ("http://host/path") reduced to its path. A "%" that starts no escape stays as it is;
// an escaped NUL stays in the result, for the file mapping to refuse.
std::string requestPath(std::string_view target);

}  // namespace tavrin::server
