#include "writer/picture.h"

#include <Magick++.h>

#include <mutex>

#include "platform/log.h"
#include "platform/whole_file.h"

namespace tavrin::writer {

struct Picture::Image {
  Magick::Image image;
};

namespace {
struct Signature {
  std::string_view bytes;
  size_t at;
  const char* format;
  // What the file must also begin with when the signature stands further in.
  std::string_view container = {};
};

using namespace std::string_view_literals;
const Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n"sv, 0, "PNG"},
    {"\xff\xd8\xff"sv, 0, "JPEG"},
    {"GIF87a"sv, 0, "GIF"},
    {"GIF89a"sv, 0, "GIF"},
    {"II*\0"sv, 0, "TIFF"},
    {"MM\0*"sv, 0, "TIFF"},
    {"BM"sv, 0, "BMP"},
    {"\0\0\0\x0cjP  \r\n\x87\n"sv, 0, "JP2"},
    {"\xff\x4f\xff\x51"sv, 0, "J2K"},
    {"WEBP"sv, 8, "WEBP", "RIFF"sv},
    {"\0\0\1\0"sv, 0, "ICO"},
};

const char* rasterFormatOf(std::string_view bytes) {
  for (const Signature& signature : kSignatures) {
    if (bytes.size() >= signature.at + signature.bytes.size() &&
        bytes.substr(signature.at, signature.bytes.size()) == signature.bytes &&
        bytes.starts_with(signature.container))
      return signature.format;
  }
  return nullptr;
}

void initializeLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}

const char* magickName(BitmapType type) {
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
}  // namespace

Picture::Picture(std::unique_ptr<Image> image) : image_(std::move(image)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

std::optional<Picture> Picture::decode(std::string_view bytes) {
  const char* format = rasterFormatOf(bytes);
  if (!format) return std::nullopt;
  initializeLibrary();
  try {
    auto decoded = std::make_unique<Image>();
    decoded->image.quiet(true);
    decoded->image.magick(format);
    decoded->image.read(Magick::Blob(bytes.data(), bytes.size()));
    if (decoded->image.columns() == 0 || decoded->image.rows() == 0) return std::nullopt;
    return Picture(std::move(decoded));
  } catch (const std::exception& failure) {
    log::error("cannot decode the %s picture: %s", format, failure.what());
    return std::nullopt;
  }
}

std::optional<Picture> Picture::load(const std::filesystem::path& path) {
  std::optional<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::optional<Picture> Picture::fromRgba(int width, int height,
                                         const std::vector<std::uint8_t>& rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return std::nullopt;
  initializeLibrary();
  try {
    auto made = std::make_unique<Image>();
    made->image.read(static_cast<size_t>(width), static_cast<size_t>(height), "RGBA",
                     Magick::CharPixel, rgba.data());
    return Picture(std::move(made));
  } catch (const std::exception& failure) {
    log::error("cannot make a %dx%d picture: %s", width, height, failure.what());
    return std::nullopt;
  }
}

int Picture::width() const { return static_cast<int>(image_->image.columns()); }
int Picture::height() const { return static_cast<int>(image_->image.rows()); }

std::optional<std::string> Picture::encode(BitmapType type) const {
  try {
    Magick::Image copy = image_->image;
    if (type == BitmapType::Jpeg) copy.interlaceType(Magick::NoInterlace);
    Magick::Blob blob;
    copy.write(&blob, magickName(type));
    if (blob.length() == 0) return std::nullopt;
    return std::string(static_cast<const char*>(blob.data()), blob.length());
  } catch (const std::exception& failure) {
    log::error("cannot encode the picture as %s: %s", magickName(type), failure.what());
    return std::nullopt;
  }
}

PremultipliedPixels Picture::premultipliedPixels() const {
  PremultipliedPixels pixels;
  pixels.width = width();
  pixels.height = height();
  pixels.bytes.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4);
  image_->image.write(0, 0, image_->image.columns(), image_->image.rows(), "BGRA",
                      Magick::CharPixel, pixels.bytes.data());
  for (size_t at = 0; at < pixels.bytes.size(); at += 4) {
    unsigned alpha = pixels.bytes[at + 3];
    if (alpha == 255) continue;
    for (size_t channel = 0; channel < 3; ++channel)
      pixels.bytes[at + channel] =
          static_cast<std::uint8_t>((pixels.bytes[at + channel] * alpha + 127) / 255);
  }
  return pixels;
}

}  // namespace tavrin::writer
