#pragma once
#include <string>
#include <vector>

#include "platform/fonts.h"

namespace tavrin::platform::headless {

// Lists the families a test gives it.
class HeadlessFonts final : public Fonts {
 public:
  std::vector<std::string> availableFonts() override { return families; }

  std::vector<std::string> families{"Sans", "Serif", "Monospace"};
};

}  // namespace tavrin::platform::headless
