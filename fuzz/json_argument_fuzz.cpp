// A bridge method's JSON text argument: parsed into the argument object, its keys read with
// every conversion, and the object written back as a callback's JSON text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Json argument = bridge::UtilTool::argumentObject(text);
  for (const auto& [key, value] : argument.items()) {
    try {
      bridge::booleanOr(argument, key, false);
    } catch (const bridge::ConversionError&) {
    }
    try {
      bridge::integerOr(argument, key, 0);
    } catch (const bridge::ConversionError&) {
    }
    try {
      bridge::realOr(argument, key, 0);
    } catch (const bridge::ConversionError&) {
    }
    try {
      bridge::textOr(argument, key, "");
    } catch (const bridge::ConversionError&) {
    }
  }
  bridge::UtilTool::callbackScript("done", argument);
  return 0;
}
