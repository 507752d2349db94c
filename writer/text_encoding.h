#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::writer {

// The character set (an iconv name) of a number in the platform string-encoding numbering
// that pages use (4 is UTF-8), or none for a number this system does not map.
std::optional<std::string_view> charsetOfStringEncoding(std::uint64_t encoding);

// `bytes` decoded from `encoding` into UTF-8; none when the number is not mapped or the bytes
// are not valid in that encoding.
std::optional<std::string> decodeText(std::string_view bytes, std::uint64_t encoding);

}  // namespace tavrin::writer
