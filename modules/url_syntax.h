#pragma once
#include <string_view>

namespace tavrin::modules {

// Whether `text` is an absolute URL written only with the characters a URL may hold: a scheme
// and ":", then letters, digits, "-._~", ":/?#[]@!$&'()*+,;=" and "%" escapes of two hex
// digits, with at most one "#". A space, a line break, any other character, a bare "%" or a
// second "#" make it no URL, and such a text is never opened.
bool isUrlText(std::string_view text);

}  // namespace tavrin::modules
