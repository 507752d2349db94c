#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "bridge/argument.h"
#include "platform/json.h"

namespace tavrin::writer {

// How an operation's one large value is read straight from the argument text.
enum class LargeValue {
  ByteArray,  // an array of numbers, one byte each
  PlainText,  // a string of printable ASCII without escapes, such as Base64 text
};

// The argument object of a file writer operation. It is the object that
// UtilTool::argumentObject makes, except that the large value under the key the operation
// names is taken straight from the text when it has the expected form, instead of becoming a
// JSON value: pages hand over many megabytes, and a JSON value per byte costs far more than
// writing the file. Such a value is then absent from `object`.
struct WriterArguments {
  Json object = Json::object();
  std::optional<std::string> bytes;
  // A view of the argument text: valid while the call lasts.
  std::optional<std::string_view> plainText;
};

// Throws ConversionError for an argument that is not text, as UtilTool::argumentObject does.
WriterArguments readWriterArguments(const bridge::Argument& argument, std::string_view largeKey,
                                    LargeValue kind);

}  // namespace tavrin::writer
