#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::writer {

// The bitmap file types of the bitmap encoder, numbered as pages and plug-ins know them.
enum class BitmapType { Tiff = 0, Bmp = 1, Gif = 2, Jpeg = 3, Png = 4, Jpeg2000 = 5 };

// The pixels of a picture, rows from the top, 4 bytes per pixel in memory order blue, green,
// red, alpha, with the colours premultiplied by alpha (cairo's ARGB32 on this byte order).
struct PremultipliedPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

// One decoded picture: the first frame of a file in a raster format.
class Picture {
 public:
  // Only the raster formats that pictures come in are decoded (PNG, JPEG, GIF, TIFF, BMP,
  // JPEG 2000, WebP, ICO), each recognised by its own signature: the imaging library also
  // reads scripts and vector formats that can reach other files, and a page's data or a file
  // chosen by name must never make it do that. None for anything else or a damaged picture.
  static std::optional<Picture> decode(std::string_view bytes);
  static std::optional<Picture> load(const std::filesystem::path& path);
  // A picture of `width` by `height` pixels from rows of red, green, blue and alpha bytes
  // (not premultiplied), top row first. None when the sizes and bytes do not agree.
  static std::optional<Picture> fromRgba(int width, int height,
                                         const std::vector<std::uint8_t>& rgba);

  Picture(Picture&&) noexcept;
  Picture& operator=(Picture&&) noexcept;
  ~Picture();

  int width() const;
  int height() const;

  // The bitmap encoder: the picture in `type` with the library's default compression and
  // quality (JPEG baseline, not progressive). None when it cannot be encoded.
  std::optional<std::string> encode(BitmapType type) const;
  PremultipliedPixels premultipliedPixels() const;

 private:
  struct Image;
  explicit Picture(std::unique_ptr<Image> image);
  std::unique_ptr<Image> image_;
};

}  // namespace tavrin::writer
