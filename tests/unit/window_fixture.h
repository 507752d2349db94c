#pragma once
// Window objects on the headless backend: calls through the class's exposure table, and the
// script callbacks that a web view evaluated.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_object.h"
#include "platform/headless/headless_platform.h"
#include "platform/json.h"

namespace tavrin::test {

// Calls the operation that script reaches under `scriptName`.
inline bridge::ScriptResult callScript(bridge::BridgeObject& object, std::string_view scriptName,
                                       std::vector<bridge::Argument> arguments = {}) {
  const bridge::BridgeClass::Operation* operation = object.bridgeClass().callable(scriptName);
  if (!operation) throw std::logic_error("no operation is named " + std::string(scriptName));
  return operation->invoke(object, arguments);
}

// The arguments of every evaluated `callback(...)`, once the posted work has run.
inline std::vector<Json> callbackArguments(platform::headless::HeadlessPlatform& platform,
                                           const platform::headless::HeadlessWebView& view,
                                           std::string_view callback = "cb") {
  platform.queue().drain();
  std::vector<Json> arguments;
  std::string prefix = std::string(callback) + "(";
  for (const std::string& script : view.evaluated) {
    if (script.rfind(prefix, 0) != 0 || script.size() < prefix.size() + 2) continue;
    std::string json = script.substr(prefix.size(), script.size() - prefix.size() - 2);
    arguments.push_back(Json::parse(json));
  }
  return arguments;
}

}  // namespace tavrin::test
