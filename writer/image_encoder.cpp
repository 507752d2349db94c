/*
 * Maps a format name to a bitmap or document type and encodes accordingly: bitmaps through the
 * picture's own encoder, documents through renderDocument from premultiplied pixels.
 */
#include "writer/image_encoder.h"

namespace tavrin::writer {

namespace {
struct NamedFormat {
  std::string_view name;
  ImageFormat format;
};

const NamedFormat kFormats[] = {
    {"png", BitmapType::Png},       {"gif", BitmapType::Gif},   {"tiff", BitmapType::Tiff},
    {"jpeg", BitmapType::Jpeg2000}, {"jpg", BitmapType::Jpeg},  {"bmp", BitmapType::Bmp},
    {"pdf", DocumentType::Pdf},     {"eps", DocumentType::Eps},
};
}  // namespace

ImageFormat imageFormatNamed(std::string_view name) {
  for (const NamedFormat& entry : kFormats)
    if (entry.name == name) return entry.format;
  return BitmapType::Png;
}

std::optional<std::string> encodeImage(const Picture& picture, const ImageFormat& format) {
  if (const auto* bitmap = std::get_if<BitmapType>(&format)) return picture.encode(*bitmap);
  // With the bitmap case handled, the variant holds a DocumentType, so std::get finds it.
  return renderDocument(picture.premultipliedPixels(), std::get<DocumentType>(format));
}

}  // namespace tavrin::writer
