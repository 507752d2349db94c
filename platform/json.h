#pragma once
// The one JSON value type of the system: insertion-ordered objects, so dictionaries keep the
// order in which the page or a file wrote them.
#include <nlohmann/json.hpp>

namespace tavrin {
using Json = nlohmann::ordered_json;
}  // namespace tavrin
