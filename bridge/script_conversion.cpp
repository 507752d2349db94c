/*
 * Turns a JSON value into a script result by its type, recursing through arrays but wrapping a
 * dictionary whole, its members unconverted.
 */
#include "bridge/script_conversion.h"

#include "bridge/opaque_object.h"

namespace tavrin::bridge {

ScriptResult jsonResult(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return ScriptResult::text(value.get<std::string>());
    case Json::value_t::boolean:
      return ScriptResult::truth(value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // Integers pass through a double, so beyond 2^53 they can be rounded: 9007199254740993
      // becomes 9007199254740992.
      return ScriptResult::number(value.get<double>());
    case Json::value_t::array: {
      std::vector<ScriptResult> items;
      items.reserve(value.size());
      for (const Json& item : value) items.push_back(jsonResult(item));
      return ScriptResult::list(std::move(items));
    }
    case Json::value_t::object:
      return ScriptResult::object(std::make_shared<OpaqueObject>(value));
    // Besides null, binary and discarded values end up undefined too.
    default:
      return ScriptResult();
  }
}

}  // namespace tavrin::bridge
