#pragma once
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::modules {

// The page's `clipboard`: plain text on the desktop's clipboard. Main thread.
class Clipboard final : public bridge::BridgeObject {
 public:
  explicit Clipboard(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  const bridge::BridgeClass& bridgeClass() const override;

  // copy: — replaces whatever the clipboard held; null leaves an empty text there.
  void copy(const bridge::Argument& text);
  // The clipboard's text, whichever program put it there; "" when it holds no text.
  std::string paste();

 private:
  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::modules
