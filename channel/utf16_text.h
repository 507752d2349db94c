#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrin::bridge {

// UTF-8 to UTF-16 for texts that reach the page: every byte counts, a NUL included, and each
// ill-formed sequence (its longest valid beginning, or one byte) becomes one U+FFFD, as the
// page engine's own decoder does. `out` has room for `text.size()` units, which is always
// enough. Runs of ASCII go sixteen bytes at a time. Answers the units written.
size_t utf16FromUtf8(std::string_view text, std::uint16_t* out);

// Whether `text` holds no ill-formed sequence, so that it reaches the page without a U+FFFD of
// the decoder's and comes back from it byte for byte.
bool isWellFormedUtf8(std::string_view text);

// UTF-16 to UTF-8 for texts that leave the page, with U+FFFD for each unpaired surrogate (which
// the page engine's own conversion refuses), straight into `out`, which has room for three
// bytes per unit. Runs of ASCII, the usual content, go sixteen units at a time. Answers the
// bytes written.
size_t utf8FromUtf16(const std::uint16_t* units, size_t length, char* out);

// Writes the units up to the first one that is not ASCII as bytes into `out`; answers how many
// it wrote.
size_t asciiFromUtf16(const std::uint16_t* units, size_t length, char* out);

// Whether every byte is ASCII and none is NUL.
bool isAsciiWithoutNul(std::string_view text);

}  // namespace tavrin::bridge
