#pragma once
#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "platform/platform.h"

namespace tavrin::modules {

// The page's `notice`: notifications through the desktop's notification server, and modal
// alerts whose pressed button the page gets back. Made only while a notification server is
// available. Main thread.
class Notice final : public bridge::BridgeObject {
 public:
  explicit Notice(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  const bridge::BridgeClass& bridgeClass() const override;

  // Whether the desktop has a notification server (class level, not reachable from script).
  static bool available(platform::Platform& platform);

  // notify: — {"title", "content"}: posted now with the default sound; a click brings the
  // application's window to the front.
  void notify(const bridge::Argument& argument);
  // alert: — {"message", "title", "buttons", "alertType"}: 1 for the first button, 0 for the
  // second, -1 for the third; -1 without a dialog for no buttons, more than five, or an
  // unknown alertType.
  double alert(const bridge::Argument& argument);

 private:
  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::modules
