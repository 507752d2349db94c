#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::server {

// The path of a request target, percent-decoded: the query and fragment dropped, an absolute
// target ("http://host/path") reduced to its path. A "%" that starts no escape stays as it is;
// an escaped NUL stays in the result, for the file mapping to refuse.
std::string requestPath(std::string_view target);

// The authority ("host:port", userinfo included when written) of an absolute target
// ("http://host:port/path"); none for a target in origin form ("/path") or any other form.
std::optional<std::string_view> absoluteTargetAuthority(std::string_view target);

}  // namespace tavrin::server
