/*
 * Builds each result from an undefined one by setting the kind and the one field that belongs to
 * it. The other fields keep their defaults, so check kind() before reading a value.
 */
#include "bridge/script_result.h"

#include "bridge/bridge_object.h"

namespace tavrin::bridge {

ScriptResult ScriptResult::text(std::string text) {
  ScriptResult result;
  result.kind_ = Kind::Text;
  result.text_ = std::move(text);
  return result;
}

ScriptResult ScriptResult::number(double number) {
  ScriptResult result;
  result.kind_ = Kind::Number;
  result.number_ = number;
  return result;
}

ScriptResult ScriptResult::list(std::vector<ScriptResult> items) {
  ScriptResult result;
  result.kind_ = Kind::List;
  result.items_ = std::move(items);
  return result;
}

ScriptResult ScriptResult::object(std::shared_ptr<BridgeObject> object) {
  ScriptResult result;
  // Returning before the kind is set keeps Kind::Object from ever going with a null pointer.
  if (!object) return result;
  result.kind_ = Kind::Object;
  result.object_ = std::move(object);
  return result;
}

}  // namespace tavrin::bridge
