#pragma once
#include <string>
#include <variant>

#include "platform/json.h"

namespace tavrin::writer {

// The byte values a page hands to the byte writer. They are turned into bytes only when the
// writer forms them, so that a value that is not a number fails there, as the write.
class ByteArray {
 public:
  // No array: nothing to write.
  ByteArray() = default;
  // Bytes already read from the argument text.
  static ByteArray ofBytes(std::string bytes);
  // A JSON value that should be an array of numbers.
  static ByteArray ofJson(Json value);
  // A value that cannot hold byte values at all; `why` describes it.
  static ByteArray unusable(std::string why);

  // One byte per element, in order: the low 8 bits of the element's integer value by the value
  // conversion table (256 gives 0, -1 gives 255). Throws ConversionError for a value that is
  // no array, or an element that cannot be read as an integer.
  std::string takeBytes();

 private:
  struct Unusable {
    std::string why;
  };
  std::variant<std::monostate, std::string, Json, Unusable> value_;
};

}  // namespace tavrin::writer
