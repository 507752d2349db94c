#pragma once
// The one reader of values in dictionaries made from JSON (the application configuration and
// every argument object): a presence test and the conversions to boolean, integer, real and
// text. A conversion that cannot be made throws ConversionError, which is a failure of the
// operation that reads.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace tavrin::bridge {

class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool readBoolean(const Json& value);
std::int64_t readInteger(const Json& value);
std::uint64_t readUnsigned(const Json& value);
double readReal(const Json& value);
std::string readText(const Json& value);

// The value under `key` converted, or `fallback` when the key is absent (a present null
// still fails the conversion). A `dictionary` that is no object has no keys.
bool booleanOr(const Json& dictionary, std::string_view key, bool fallback);
std::int64_t integerOr(const Json& dictionary, std::string_view key, std::int64_t fallback);
double realOr(const Json& dictionary, std::string_view key, double fallback);
std::string textOr(const Json& dictionary, std::string_view key, std::string fallback);

}  // namespace tavrin::bridge
