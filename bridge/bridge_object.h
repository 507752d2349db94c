#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_class.h"

namespace tavrin::bridge {

// A native object that page script reaches through the script root object. Each class answers
// what script may reach with its one exposure table (bridgeClass()); calls arrive on the main
// thread.
class BridgeObject {
 public:
  virtual ~BridgeObject() = default;
  virtual const BridgeClass& bridgeClass() const = 0;

  bool isSelectorExcludedFromWebScript(std::string_view selector) const {
    return bridgeClass().isSelectorExcludedFromWebScript(selector);
  }
  bool isKeyExcludedFromWebScript(std::string_view key) const {
    return bridgeClass().isKeyExcludedFromWebScript(key);
  }
  std::optional<std::string> webScriptNameForSelector(std::string_view selector) const {
    return bridgeClass().webScriptNameForSelector(selector);
  }
};

}  // namespace tavrin::bridge
