#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::bridge {

// What the application hands every web process's extension when the process starts.
struct BridgeStartup {
  std::string socketPath;
  // Proves to the application that the connecting process was started by it.
  std::string token;
  // The documents that get the script root object (see OriginPolicy).
  std::string publicFolder;
  std::vector<std::string> origins;

  std::string toJson() const;
  // None for a text that is not such an object.
  static std::optional<BridgeStartup> fromJson(std::string_view text);
};

}  // namespace tavrin::bridge
