#pragma once
#include <optional>
#include <string>

#include "platform/pasteboard.h"

namespace tavrin::platform::headless {

// One clipboard; a test puts a picture on it with holdPictureOnly().
class HeadlessPasteboard final : public Pasteboard {
 public:
  void setText(const std::string& text) override { text_ = text; }
  std::optional<std::string> text() override { return text_; }

  void holdPictureOnly() { text_.reset(); }

 private:
  std::optional<std::string> text_;
};

}  // namespace tavrin::platform::headless
