#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/alert.h"

namespace tavrin::platform::gtk {

// Alerts as GtkMessageDialogs, modal on the web view's window, run in a nested main loop so
// that posted work and the bridge keep being served while the user reads.
class GtkAlertService final : public AlertService {
 public:
  int runModal(const Alert& alert, const WebView* webView) override;

  // Test hook: what each dialog shows, read from its widgets once it is on screen.
  struct Shown {
    std::string kind;  // "warning", "info" or "error"
    std::string text;
    std::string secondaryText;
    std::vector<std::string> buttons;
  };
  static void setObserver(std::function<void(const Shown&)> observer);
};

}  // namespace tavrin::platform::gtk
