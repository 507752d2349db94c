/*
 * Builds the name in one pass, so a "_" made from ":" gets no "$": "a_b:" gives "a$_b_".
 */
#include "bridge/script_name.h"

namespace tavrin::bridge {

std::string defaultScriptName(std::string_view selector) {
  std::string name;
  name.reserve(selector.size() + 4);
  for (char c : selector) {
    if (c == '_') name += '$';
    name += c == ':' ? '_' : c;
  }
  return name;
}

}  // namespace tavrin::bridge
