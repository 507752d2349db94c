#pragma once
#include <string>
#include <vector>

#include "platform/application_control.h"

namespace tavrin::platform::headless {

// Records each request in order ("activate", "hide", "unhide", "beep").
class HeadlessApplicationControl final : public ApplicationControl {
 public:
  void activate() override { requests.push_back("activate"); }
  void hide() override { requests.push_back("hide"); }
  void unhide() override { requests.push_back("unhide"); }
  void beep() override { requests.push_back("beep"); }

  std::vector<std::string> requests;
};

}  // namespace tavrin::platform::headless
