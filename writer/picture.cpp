/*
 * Turns encoded files or raw RGBA rows into a Picture, and a Picture into encoded files or
 * premultiplied pixels, leaving the pixel work to the codec from pictureCodec(). Input is checked
 * here by signature or by size before the codec is asked for, so rejected input does not load the
 * imaging module. A codec failure becomes an empty optional.
 */
#include "writer/picture.h"

#include "platform/log.h"
#include "platform/whole_file.h"
#include "writer/imaging_module.h"

namespace tavrin::writer {

struct Picture::Image {
  std::unique_ptr<PictureImage> image;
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
// The sv suffix keeps embedded zero bytes: "II*\0"sv is four bytes long, where a plain C string
// would end after three.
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
    // The size test comes first because substr throws when its start lies past the end. WebP needs
    // 12 bytes, with RIFF at 0 and WEBP at 8; an empty container matches any input.
    if (bytes.size() >= signature.at + signature.bytes.size() &&
        bytes.substr(signature.at, signature.bytes.size()) == signature.bytes &&
        bytes.starts_with(signature.container))
      return signature.format;
  }
  return nullptr;
}

}  // namespace

Picture::Picture(std::unique_ptr<Image> image) : image_(std::move(image)) {}
// Defaulted here, where Image is complete, because unique_ptr needs the full type to delete it. A
// moved-from Picture has a null image_, so it may only be assigned to or destroyed.
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

std::optional<Picture> Picture::decode(std::string_view bytes) {
  const char* format = rasterFormatOf(bytes);
  if (!format) return std::nullopt;
  PictureCodec* codec = pictureCodec();
  if (!codec) return std::nullopt;
  std::string failure;
  auto decoded = std::make_unique<Image>(Image{codec->decode(bytes, format, failure)});
  if (!decoded->image) {
    if (!failure.empty()) log::error("cannot decode the %s picture: %s", format, failure.c_str());
    return std::nullopt;
  }
  return Picture(std::move(decoded));
}

std::optional<Picture> Picture::load(const std::filesystem::path& path) {
  std::optional<std::string> bytes = platform::readWholeFile(path);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::optional<Picture> Picture::fromRgba(int width, int height,
                                         const std::vector<std::uint8_t>& rgba) {
  // Signs are checked before the casts, and the product is taken in size_t: 30000 by 30000 needs
  // 3,600,000,000 bytes, more than a 32-bit int holds.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return std::nullopt;
  PictureCodec* codec = pictureCodec();
  if (!codec) return std::nullopt;
  std::string failure;
  auto made = std::make_unique<Image>(Image{codec->fromRgba(width, height, rgba, failure)});
  if (!made->image) {
    log::error("cannot make a %dx%d picture: %s", width, height, failure.c_str());
    return std::nullopt;
  }
  return Picture(std::move(made));
}

int Picture::width() const { return image_->image->width(); }
int Picture::height() const { return image_->image->height(); }

std::optional<std::string> Picture::encode(BitmapType type) const {
  std::string failure;
  std::string encoded = image_->image->encode(type, failure);
  // Reason and result are judged separately: only empty bytes make the answer none.
  if (!failure.empty())
    log::error("cannot encode the picture as %s: %s", libraryFormatName(type), failure.c_str());
  if (encoded.empty()) return std::nullopt;
  return encoded;
}

PremultipliedPixels Picture::premultipliedPixels() const {
  return image_->image->premultipliedPixels();
}

}  // namespace tavrin::writer
