#pragma once
#include <string>

#include "platform/json.h"

namespace tavrin::modules {

// The "%@" text of a value read from a property list or a JSON text: a text as itself, a number
// as its decimal text (a truth value as 1 or 0), a null value as "<null>" and a missing value
// as "(null)". Arrays and dictionaries give their JSON text.
std::string objectText(const Json* value);

}  // namespace tavrin::modules
