/*
 * Turns a script argument into text according to its kind. Numbers share their formatting with
 * objectText, and an opaque value throws, so callers must be ready for a ConversionError.
 */
#include "modules/plain_value.h"

#include "bridge/value_conversion.h"
#include "modules/object_text.h"

namespace tavrin::modules {

std::optional<std::string> plainText(const bridge::Argument& argument) {
  switch (argument.kind()) {
    case bridge::Argument::Kind::Text:
      return std::string(*argument.text());
    case bridge::Argument::Kind::Number: {
      Json number = *argument.number();
      return objectText(&number);
    }
    case bridge::Argument::Kind::None:
      return std::nullopt;
    // Leaves the switch to reach the throw below, which needs the argument's description.
    case bridge::Argument::Kind::Opaque:
      break;
  }
  throw bridge::ConversionError("expected a text, got " + argument.describe());
}

std::string plainTextOrNull(const bridge::Argument& argument) {
  return plainText(argument).value_or("(null)");
}

}  // namespace tavrin::modules
