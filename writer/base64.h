#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::writer {

// The bytes of a Base64 text (the standard alphabet). Spaces, tabs and line breaks are
// skipped, so wrapped text decodes; the trailing "=" may be missing. Any other character
// outside the alphabet, a "=" before the end, or a last group of one character makes the text
// undecodable and gives none.
std::optional<std::string> decodeBase64(std::string_view text);

// The Base64 text of `bytes`, padded, without line breaks.
std::string encodeBase64(std::string_view bytes);

}  // namespace tavrin::writer
