#pragma once
#include <string>
#include <vector>

#include "bridge/value_conversion.h"
#include "platform/json.h"

namespace tavrin::window {

// A JSON list of texts, each entry converted as a text; anything but a list fails.
inline std::vector<std::string> readTextList(const Json& value, const char* key) {
  if (!value.is_array()) throw bridge::ConversionError(std::string(key) + " is not a list");
  std::vector<std::string> texts;
  for (const Json& entry : value) texts.push_back(bridge::readText(entry));
  return texts;
}

}  // namespace tavrin::window
