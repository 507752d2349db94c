#pragma once
// Percent escapes (%XX) of URL texts, shared by every reader of paths and URLs. Header only and
// free of any library, so the web-process extension compiles it in too.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The value of a hexadecimal digit, or -1 for any other character.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the "%" at `at` starts an escape: two hexadecimal digits follow it.
inline bool isPercentEscape(std::string_view text, size_t at) {
  return at + 2 < text.size() && text[at] == '%' && hexDigitValue(text[at + 1]) >= 0 &&
         hexDigitValue(text[at + 2]) >= 0;
}

// `text` with each escape replaced by its byte (a NUL included); a "%" that starts no escape
// stays as it stands. None, when `strayPercentFails`, if there is such a "%".
inline std::optional<std::string> decodedEscapes(std::string_view text, bool strayPercentFails) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (isPercentEscape(text, i)) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else if (text[i] == '%' && strayPercentFails) {
      return std::nullopt;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Decodes every escape; a stray "%" is kept.
inline std::string percentDecoded(std::string_view text) {
  return decodedEscapes(text, false).value_or(std::string());
}

// Decodes every escape; none when a "%" starts no escape.
inline std::optional<std::string> strictlyPercentDecoded(std::string_view text) {
  return decodedEscapes(text, true);
}

}  // namespace tavrin
