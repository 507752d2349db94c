// A picture of the main display written as a PNG file, taken through the platform's screen
// capture and encoded by the file writer's image encoder.
#include <exception>
#include <optional>
#include <string>

#include "bridge/callback_method.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "files/path_argument.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "window/screen_capture.h"
#include "writer/image_encoder.h"
#include "writer/picture.h"

namespace tavrin::window {

using files::normalizePathArgument;

namespace {
constexpr const char* kCaptureOperation = "-[Window capture:]";

// The PNG bytes of the picture; throws with the reason when there are none. No key of the
// argument object changes the encoding.
std::string pngOf(const platform::ScreenCaptureResult& capture) {
  if (!capture.picture) throw std::runtime_error(capture.refusal);
  const platform::ScreenPicture& picture = *capture.picture;
  std::optional<writer::Picture> image =
      writer::Picture::fromRgba(picture.width, picture.height, picture.rgba);
  if (!image) throw std::runtime_error("the screen's picture cannot be encoded");
  std::optional<std::string> png = writer::encodeImage(*image, writer::BitmapType::Png);
  if (!png) throw std::runtime_error("the screen's picture cannot be encoded as PNG");
  return std::move(*png);
}

// `success` tells whether the file was written; `error` says why not.
std::optional<Json> writeCapture(const platform::ScreenCaptureResult& capture,
                                 const Json& arguments, SourceLine line) {
  std::string filePath = bridge::textOr(arguments, "filePath", "");
  if (filePath.empty()) return std::nullopt;
  Json result = {{"success", false}};
  try {
    std::string path = normalizePathArgument(filePath);
    std::string png = pngOf(capture);
    if (std::optional<std::string> failure = platform::writeFileAtomically(path, png))
      throw std::runtime_error(*failure);
    result["success"] = true;
  } catch (const std::exception& failure) {
    result["error"] = failure.what();
  }
  log::system("%s%s [Line %d] ", bridge::UtilTool::argumentsAsJSON(result).c_str(),
              kCaptureOperation, line.line);
  return result;
}
}  // namespace

void ScreenCapture::capture(const bridge::Argument& argument) {
  // The picture comes first, before the argument is read.
  platform::ScreenCaptureResult picture =
      context_.shell.platform.screenCapture().captureMainDisplay();
  SourceLine line = SourceLine::current();
  bridge::answerThroughCallback(
      context_, kCaptureOperation, argument,
      [&picture, line](const Json& arguments) { return writeCapture(picture, arguments, line); });
}

}  // namespace tavrin::window
