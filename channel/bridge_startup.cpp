#include "channel/bridge_startup.h"

#include <nlohmann/json.hpp>

#include "platform/percent_decoding.h"

namespace tavrin::bridge {

namespace {
// Paths are bytes and JSON texts are UTF-8: a path crosses with "%" and every byte that is not
// printable ASCII percent-escaped, so a folder whose name is not UTF-8 arrives as it is.
std::string escapedPath(std::string_view path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string unescapedPath(std::string_view text) {
  auto decoded = strictlyPercentDecoded(text);
  if (!decoded) throw nlohmann::json::other_error::create(501, "bad escape in a path", nullptr);
  return *decoded;
}
}  // namespace

std::string BridgeStartup::toJson() const {
  nlohmann::json json = {{"socket", escapedPath(socketPath)},
                         {"token", token},
                         {"public", escapedPath(publicFolder)},
                         {"origins", origins}};
  return json.dump();
}

std::optional<BridgeStartup> BridgeStartup::fromJson(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    BridgeStartup startup;
    startup.socketPath = unescapedPath(json.at("socket").get<std::string>());
    startup.token = json.at("token").get<std::string>();
    startup.publicFolder = unescapedPath(json.at("public").get<std::string>());
    startup.origins = json.at("origins").get<std::vector<std::string>>();
    return startup;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace tavrin::bridge
