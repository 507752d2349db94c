#pragma once
#include <string>
#include <vector>

namespace tavrin::platform {

class WebView;

// How an alert presents itself: a caution (the standard), a plain information, or a critical
// one.
enum class AlertStyle { Warning, Informational, Critical };

// An alert panel: a message, a smaller informative text under it, and its buttons; the first
// button is the default one. Texts are shown literally.
struct Alert {
  std::string message;
  std::string informativeText;
  std::vector<std::string> buttons;
  AlertStyle style = AlertStyle::Warning;
};

class AlertService {
 public:
  virtual ~AlertService() = default;

  // Main thread. Shows `alert` modal on the window that holds `webView` (on no window when
  // `webView` is null or in none) and keeps the main loop running until the user answers.
  // Answers the index of the button pressed, or -1 when the alert was dismissed without one.
  virtual int runModal(const Alert& alert, const WebView* webView) = 0;
};

}  // namespace tavrin::platform
