// Takes one picture through the desktop's screenshot portal and prints "picture WIDTHxHEIGHT
// RED,GREEN,BLUE" (the top-left pixel) or "refused REASON".
#include <cstdio>

#include "platform/gtk/screen_capture.h"

int main() {
  tavrin::platform::ScreenCaptureResult result =
      tavrin::platform::gtk::GtkScreenCapture::captureThroughPortal();
  if (!result.picture) {
    std::printf("refused %s\n", result.refusal.c_str());
    return 0;
  }
  const auto& picture = *result.picture;
  std::printf("picture %dx%d %d,%d,%d\n", picture.width, picture.height, picture.rgba[0],
              picture.rgba[1], picture.rgba[2]);
  return 0;
}
