#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "writer/image_document.h"
#include "writer/picture.h"

namespace tavrin::writer {

// What an image format name asks for: a bitmap file type or a document.
using ImageFormat = std::variant<BitmapType, DocumentType>;

// The format for a name, compared exactly (case matters): "png", "gif", "tiff", "jpeg" (JPEG
// 2000), "jpg" (baseline JPEG), "bmp", "pdf", "eps"; any other name, "" and "JPG" among them,
// is PNG.
ImageFormat imageFormatNamed(std::string_view name);

// The bytes of `picture` in `format`, or none when it cannot be encoded.
std::optional<std::string> encodeImage(const Picture& picture, const ImageFormat& format);

}  // namespace tavrin::writer
