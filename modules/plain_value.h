#pragma once
#include <optional>
#include <string>

#include "bridge/argument.h"

namespace tavrin::modules {

// The text of a plain script value handed to an operation: a string as itself, a number as its
// decimal text, null or a missing argument as none. Any other value is no text and throws
// bridge::ConversionError, a failure of the calling operation.
std::optional<std::string> plainText(const bridge::Argument& argument);

// The same value formatted with "%@": none gives "(null)".
std::string plainTextOrNull(const bridge::Argument& argument);

}  // namespace tavrin::modules
