#pragma once
#include <string>
#include <string_view>

#include "platform/json.h"

namespace tavrin {

// Texts nested deeper than this are refused: copying, printing and destroying a tree walk it
// recursively, so an unbounded depth would overflow the stack.
constexpr int kMaxJsonDepth = 512;

// Parses `text` as one JSON value (UTF-8 only). Answers a discarded value when the text is no
// JSON or nests deeper than `maxDepth`, and then puts the reason, with the parser's position
// where it has one, in `error`.
Json parseJson(std::string_view text, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

}  // namespace tavrin
