// The picture codec on the imaging library, built as the module that writer/picture.cpp
// loads on first use.
#include <Magick++.h>

#include <mutex>

#include "writer/picture_codec.h"

namespace tavrin::writer {
namespace {

// Holds the picture by value. The library shares pixel data between copies until one is changed,
// so the copy made in encode is cheap.
class MagickImage final : public PictureImage {
 public:
  explicit MagickImage(Magick::Image image) : image_(std::move(image)) {}

  int width() const override { return static_cast<int>(image_.columns()); }
  int height() const override { return static_cast<int>(image_.rows()); }

  std::string encode(BitmapType type, std::string& failure) const override {
    try {
      // The interlace setting and the write alter the image object, so they work on a copy and
      // later encodings start from the same picture.
      Magick::Image copy = image_;
      // Without interlacing the file is a baseline JPEG, not a progressive one, whatever the
      // source picture carried.
      if (type == BitmapType::Jpeg) copy.interlaceType(Magick::NoInterlace);
      Magick::Blob blob;
      copy.write(&blob, libraryFormatName(type));
      return std::string(static_cast<const char*>(blob.data()), blob.length());
    } catch (const std::exception& caught) {
      // Library exceptions end here; the caller gets an empty string and the reason in `failure`.
      failure = caught.what();
      return {};
    }
  }

  PremultipliedPixels premultipliedPixels() const override {
    PremultipliedPixels pixels;
    pixels.width = width();
    pixels.height = height();
    // Widened before multiplying, so that a large picture does not overflow int.
    pixels.bytes.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4);
    // Blue, green, red, alpha in memory is how cairo's ARGB32 lies on a little-endian machine,
    // which renderDocument relies on.
    image_.write(0, 0, image_.columns(), image_.rows(), "BGRA", Magick::CharPixel,
                 pixels.bytes.data());
    // The export has straight alpha, so each colour is scaled by it here. Adding 127 rounds to the
    // nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and alpha 0 clears the
    // colour.
    for (size_t at = 0; at < pixels.bytes.size(); at += 4) {
      unsigned alpha = pixels.bytes[at + 3];
      if (alpha == 255) continue;
      for (size_t channel = 0; channel < 3; ++channel)
        pixels.bytes[at + channel] =
            static_cast<std::uint8_t>((pixels.bytes[at + channel] * alpha + 127) / 255);
    }
    return pixels;
  }

 private:
  // The library's pixel export is not const, though it leaves the picture as it was.
  mutable Magick::Image image_;
};

class MagickCodec final : public PictureCodec {
 public:
  // The library has to be initialised before any image is made, and pictures come only from this
  // codec's methods.
  MagickCodec() { Magick::InitializeMagick(nullptr); }

  std::unique_ptr<PictureImage> decode(std::string_view bytes, const char* format,
                                       std::string& failure) override {
    try {
      Magick::Image image;
      // Keeps library warnings from being thrown, so a picture with minor flaws still decodes;
      // errors still throw.
      image.quiet(true);
      // Has to come before the read, which consults it when choosing a decoder.
      image.magick(format);
      image.read(Magick::Blob(bytes.data(), bytes.size()));
      // An empty picture is refused too, but leaves `failure` untouched.
      if (image.columns() == 0 || image.rows() == 0) return nullptr;
      return std::make_unique<MagickImage>(std::move(image));
    } catch (const std::exception& caught) {
      failure = caught.what();
      return nullptr;
    }
  }

  std::unique_ptr<PictureImage> fromRgba(int width, int height,
                                         const std::vector<std::uint8_t>& rgba,
                                         std::string& failure) override {
    try {
      Magick::Image image;
      // Takes width * height * 4 bytes from `rgba`, so the caller must supply that many: 2 by 3
      // pixels need 24.
      image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGBA", Magick::CharPixel,
                 rgba.data());
      return std::make_unique<MagickImage>(std::move(image));
    } catch (const std::exception& caught) {
      failure = caught.what();
      return nullptr;
    }
  }
};

}  // namespace
}  // namespace tavrin::writer

// C linkage keeps the symbol's name unmangled and default visibility exports it, so the loader can
// look it up by name.
extern "C" __attribute__((visibility("default"))) tavrin::writer::PictureCodec*
tavrin_picture_codec() {
  // Made once, on the first call, and never destroyed: pictures may outlive any owner.
  static auto* codec = new tavrin::writer::MagickCodec();
  return codec;
}
