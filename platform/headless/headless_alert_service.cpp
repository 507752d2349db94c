/*
 * Records each alert, then answers with the test's function or, without one, a default button.
 */
#include "platform/headless/headless_alert_service.h"

namespace tavrin::platform::headless {

int HeadlessAlertService::runModal(const Alert& alert, const WebView* webView) {
  shown.push_back(Shown{alert, webView});
  if (answer) return answer(alert);
  return alert.buttons.empty() ? -1 : 0;
}

}  // namespace tavrin::platform::headless
