#include "writer/writer_arguments.h"

#include "bridge/util_tool.h"
#include "writer/argument_text_reader.h"

namespace tavrin::writer {

namespace {
bool readLargeValue(ArgumentTextReader& reader, LargeValue kind, WriterArguments& read) {
  if (kind == LargeValue::ByteArray) {
    read.bytes = reader.byteArray();
    return read.bytes.has_value();
  }
  read.plainText = reader.plainString();
  return read.plainText.has_value();
}

std::optional<WriterArguments> readMembers(std::string_view text, std::string_view largeKey,
                                           LargeValue kind) {
  WriterArguments read;
  ArgumentTextReader reader(text);
  if (!reader.begin()) return std::nullopt;
  while (std::optional<std::string> key = reader.nextKey()) {
    // A key given twice keeps its last value, as the JSON reader does.
    if (*key == largeKey && readLargeValue(reader, kind, read)) {
      read.object.erase(*key);
      continue;
    }
    Json value = reader.value();
    if (reader.failed()) return std::nullopt;
    if (*key == largeKey) {
      read.bytes.reset();
      read.plainText.reset();
    }
    read.object[*key] = std::move(value);
  }
  if (!reader.atEnd()) return std::nullopt;
  return read;
}
}  // namespace

WriterArguments readWriterArguments(const bridge::Argument& argument, std::string_view largeKey,
                                    LargeValue kind) {
  if (auto text = argument.text()) {
    if (auto read = readMembers(*text, largeKey, kind)) return std::move(*read);
  }
  // Whatever the walk does not take (not an object, not well-formed), the JSON reader decides.
  WriterArguments fallback;
  fallback.object = bridge::UtilTool::argumentObject(argument);
  return fallback;
}

}  // namespace tavrin::writer
