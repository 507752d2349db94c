#pragma once
#include <string>
#include <vector>

namespace tavrin::platform {

// The fonts installed on the desktop, as its font system lists them.
class Fonts {
 public:
  virtual ~Fonts() = default;

  // Every font family name, in the font system's own order. Main thread.
  virtual std::vector<std::string> availableFonts() = 0;
};

}  // namespace tavrin::platform
