#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace tavrin::writer {

// Walks the members of the one JSON object that an argument text holds, so that a caller can
// read a large value straight from the text (a byte array, a plain text) and have every other
// value parsed as JSON. Strict: whatever is not well-formed JSON makes the walk fail, and the
// caller falls back to the ordinary JSON reader, which then decides what the text means.
class ArgumentTextReader {
 public:
  explicit ArgumentTextReader(std::string_view text) : text_(text) {}

  // The opening brace of the object.
  bool begin();
  // The key of the next member, positioned at its value; none at the closing brace or when
  // the text is not well-formed (see failed()).
  std::optional<std::string> nextKey();
  bool failed() const { return failed_; }
  // After the closing brace: nothing but white space may follow.
  bool atEnd();

  // The next value as JSON; fails the walk when it is not well-formed.
  Json value();
  // The next value when it is an array of JSON numbers: one byte each, the low 8 bits of the
  // number's integer value (cut toward zero). Anything else leaves the position unchanged and
  // answers none.
  std::optional<std::string> byteArray();
  // The next value when it is a string of printable ASCII without escapes, as a view of the
  // text; otherwise the position stays and the answer is none.
  std::optional<std::string_view> plainString();

 private:
  void skipSpace();
  // The extent of the value at the position, without checking it.
  std::string_view valueExtent();
  bool fail() {
    failed_ = true;
    return false;
  }
  std::nullopt_t noKey() {
    failed_ = true;
    return std::nullopt;
  }

  std::string_view text_;
  size_t at_ = 0;
  bool first_ = true;
  bool failed_ = false;
};

}  // namespace tavrin::writer
