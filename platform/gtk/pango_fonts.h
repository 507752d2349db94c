#pragma once
#include "platform/fonts.h"

namespace tavrin::platform::gtk {

// The font families of Pango's default font map.
class PangoFonts final : public Fonts {
 public:
  std::vector<std::string> availableFonts() override;
};

}  // namespace tavrin::platform::gtk
