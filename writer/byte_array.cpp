/*
 * Holds one of four states in a variant: nothing, ready bytes, a JSON value or a reason for
 * refusal. The factories only store what they are given and takeBytes does all the checking, so a
 * bad value throws when the bytes are taken, not when the object is made.
 */
#include "writer/byte_array.h"

#include <cstdint>
#include <utility>

#include "bridge/value_conversion.h"

namespace tavrin::writer {

ByteArray ByteArray::ofBytes(std::string bytes) {
  ByteArray array;
  array.value_ = std::move(bytes);
  return array;
}

ByteArray ByteArray::ofJson(Json value) {
  ByteArray array;
  array.value_ = std::move(value);
  return array;
}

ByteArray ByteArray::unusable(std::string why) {
  ByteArray array;
  array.value_ = Unusable{std::move(why)};
  return array;
}

std::string ByteArray::takeBytes() {
  // Moves the stored string out, so the bytes can be taken only once.
  if (auto* bytes = std::get_if<std::string>(&value_)) return std::move(*bytes);
  if (auto* unusable = std::get_if<Unusable>(&value_)) throw bridge::ConversionError(unusable->why);
  auto* json = std::get_if<Json>(&value_);
  if (!json) return {};
  if (!json->is_array())
    throw bridge::ConversionError(std::string("the data is a ") + json->type_name() +
                                  ", not an array of numbers");
  std::string bytes;
  bytes.reserve(json->size());
  for (const Json& element : *json)
    bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(bridge::readInteger(element))));
  return bytes;
}

}  // namespace tavrin::writer
