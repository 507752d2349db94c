#pragma once
#include "platform/alert.h"

namespace tavrin::platform::gtk {

// Alerts as GtkMessageDialogs, modal on the web view's window, run in a nested main loop so
// that posted work and the bridge keep being served while the user reads.
class GtkAlertService final : public AlertService {
 public:
  int runModal(const Alert& alert, const WebView* webView) override;
};

}  // namespace tavrin::platform::gtk
