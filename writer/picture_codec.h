#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "writer/picture.h"

namespace tavrin::writer {

// The imaging library's side of a Picture. It lives in a module of its own (writer/imaging),
// loaded when a picture is first decoded or made, so that a launch does not load the imaging
// library and its dependencies before it shows the first page.
class PictureImage {
 public:
  virtual ~PictureImage() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Empty when the picture cannot be encoded; `failure` then holds the library's reason.
  virtual std::string encode(BitmapType type, std::string& failure) const = 0;
  virtual PremultipliedPixels premultipliedPixels() const = 0;
};

class PictureCodec {
 public:
  virtual ~PictureCodec() = default;
  // The bytes of a picture in `format`, the library's name of a raster format that the caller
  // has already recognised by its signature. None when they do not decode, with the library's
  // reason in `failure` where it gave one.
  virtual std::unique_ptr<PictureImage> decode(std::string_view bytes, const char* format,
                                               std::string& failure) = 0;
  virtual std::unique_ptr<PictureImage> fromRgba(int width, int height,
                                                 const std::vector<std::uint8_t>& rgba,
                                                 std::string& failure) = 0;
};

// The imaging library's name of a bitmap type.
inline const char* libraryFormatName(BitmapType type) {
  switch (type) {
    case BitmapType::Tiff:
      return "TIFF";
    case BitmapType::Bmp:
      return "BMP";
    case BitmapType::Gif:
      return "GIF";
    case BitmapType::Jpeg:
      return "JPEG";
    case BitmapType::Png:
      return "PNG";
    case BitmapType::Jpeg2000:
      return "JP2";
  }
  return "PNG";
}

// The module's one exported function, which answers its codec, alive as long as the module.
inline constexpr const char* kPictureCodecSymbol = "tavrin_picture_codec";
using PictureCodecEntry = PictureCodec* (*)();
inline constexpr const char* kImagingModuleName = "libtavrin-imaging.so";

}  // namespace tavrin::writer
