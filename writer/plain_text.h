#pragma once
#include <string_view>

namespace tavrin::writer {

// Printable ASCII without quote or backslash: such a text reads the same inside a JSON string
// and a script string literal as it stands, with nothing to escape. Base64 text is plain.
bool isPlainText(std::string_view text);

}  // namespace tavrin::writer
