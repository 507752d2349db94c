#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/json.h"

namespace tavrin::bridge {

// The stateless helpers that every reader of JSON dictionaries shares.
class UtilTool {
 public:
  UtilTool() = delete;

  // isContainKey:dictionary: — the dictionary holds an entry under exactly this key. No
  // dictionary, or a value that is no dictionary, gives false.
  static bool isContainKey(std::string_view key, const Json* dictionary);

  // The member under `key`, or none; `dictionary` may be any value.
  static const Json* member(const Json& dictionary, std::string_view key);

  // getDicFromJsonFile: — the file's top-level JSON object, or none when the file is missing,
  // is a folder, is not UTF-8 or JSON, or holds anything but an object.
  static std::optional<Json> getDicFromJsonFile(const std::filesystem::path& path);
};

}  // namespace tavrin::bridge
