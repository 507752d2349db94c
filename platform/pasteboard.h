#pragma once
#include <optional>
#include <string>

namespace tavrin::platform {

// The desktop's general clipboard. Main thread.
class Pasteboard {
 public:
  virtual ~Pasteboard() = default;

  // Replaces whatever the clipboard held with this plain text.
  virtual void setText(const std::string& text) = 0;
  // The text on the clipboard, whichever program put it there; none when it holds no text.
  // May run the main loop while the owner answers.
  virtual std::optional<std::string> text() = 0;
};

}  // namespace tavrin::platform
