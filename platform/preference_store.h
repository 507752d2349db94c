#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json.h"

namespace tavrin::platform {

// The application's key-value defaults: one flat namespace of typed values (text, integer,
// real, boolean, array, dictionary) kept in one XML property list. Main thread only.
class PreferenceStore {
 public:
  explicit PreferenceStore(std::filesystem::path file);

  // $XDG_CONFIG_HOME (or ~/.config) / identifier / "preferences.plist".
  static std::filesystem::path defaultLocation(const std::string& identifier);

  const std::filesystem::path& file() const { return file_; }

  std::optional<Json> value(const std::string& key) const;
  bool contains(const std::string& key) const { return values_.contains(key); }
  // A null value removes the key: the store holds only what a property list can.
  void setValue(const std::string& key, Json value);
  void removeValue(const std::string& key);

  // Writes the store atomically. Answers the failure's description, or nothing.
  std::optional<std::string> synchronize();

 private:
  std::filesystem::path file_;
  Json values_ = Json::object();
};

}  // namespace tavrin::platform
