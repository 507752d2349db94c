/*
 * Carries a web process's start-up data as a JSON object; both directions must use the same four
 * keys.
 */
#include "bridge/bridge_startup.h"

#include <nlohmann/json.hpp>

namespace tavrin::bridge {

std::string BridgeStartup::toJson() const {
  nlohmann::json json = {
      {"socket", socketPath}, {"token", token}, {"public", publicFolder}, {"origins", origins}};
  return json.dump();
}

std::optional<BridgeStartup> BridgeStartup::fromJson(std::string_view text) {
  // With exceptions turned off, malformed text gives a discarded value, which is no object and so
  // ends as none.
  nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  // at() throws for a missing key and get() for a wrong type; either makes the whole result none,
  // while extra keys are ignored.
  try {
    BridgeStartup startup;
    startup.socketPath = json.at("socket").get<std::string>();
    startup.token = json.at("token").get<std::string>();
    startup.publicFolder = json.at("public").get<std::string>();
    startup.origins = json.at("origins").get<std::vector<std::string>>();
    return startup;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace tavrin::bridge
