#include "bridge/util_tool.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace tavrin::bridge {

bool UtilTool::isContainKey(std::string_view key, const Json* dictionary) {
  return dictionary && member(*dictionary, key) != nullptr;
}

const Json* UtilTool::member(const Json& dictionary, std::string_view key) {
  if (!dictionary.is_object()) return nullptr;
  auto found = dictionary.find(std::string(key));
  return found == dictionary.end() ? nullptr : &*found;
}

std::optional<Json> UtilTool::getDicFromJsonFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The parser rejects text that is not valid UTF-8.
  Json parsed = Json::parse(bytes.str(), nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace tavrin::bridge
