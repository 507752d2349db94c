#pragma once
#include <functional>
#include <vector>

#include "platform/alert.h"

namespace tavrin::platform::headless {

// Alerts answered by the test: each one is recorded and handed to `answer`, which runs while
// the alert is "on screen" (the caller is waiting), so a test can look at the state then.
class HeadlessAlertService final : public AlertService {
 public:
  struct Shown {
    Alert alert;
    const WebView* webView;
  };

  int runModal(const Alert& alert, const WebView* webView) override;

  // Test side. Answers the button index, or -1 for a dismissal; without one the first button
  // is pressed.
  std::function<int(const Alert&)> answer;
  std::vector<Shown> shown;
};

}  // namespace tavrin::platform::headless
