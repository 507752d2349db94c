/*
 * Gives the display text of a JSON value by switching on its stored type. Integers keep their
 * signedness on the way to std::to_string, and doubles go through realText.
 */
#include "modules/object_text.h"

#include <charconv>

namespace tavrin::modules {

namespace {
// The shortest text that reads back as the same number: 1.5 gives "1.5", 2.0 gives "2".
std::string realText(double value) {
  // The shortest form of a double needs at most 24 characters, so 64 bytes are enough. The
  // fallback prints six decimals instead, "1.500000" for 1.5.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}
}  // namespace

std::string objectText(const Json* value) {
  if (!value) return "(null)";
  switch (value->type()) {
    case Json::value_t::string:
      return value->get<std::string>();
    case Json::value_t::boolean:
      return value->get<bool>() ? "1" : "0";
    case Json::value_t::number_integer:
      return std::to_string(value->get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value->get<std::uint64_t>());
    case Json::value_t::number_float:
      return realText(value->get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      return value->dump();
    case Json::value_t::null:
      return "<null>";
    default:
      return "(null)";
  }
}

}  // namespace tavrin::modules
