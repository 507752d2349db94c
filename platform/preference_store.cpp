/*
 * Holds preferences in memory as one JSON object, filled from a property list at construction.
 * Changes reach the disk only through synchronize().
 */
#include "platform/preference_store.h"

#include <cstdlib>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/property_list.h"

namespace tavrin::platform {

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) {
  // A missing, unreadable or non-dictionary file leaves the empty object, so values_ is an object
  // throughout.
  if (auto stored = readPropertyListFile(file_); stored && stored->is_object())
    values_ = std::move(*stored);
}

std::filesystem::path PreferenceStore::defaultLocation(const std::string& identifier) {
  std::filesystem::path base;
  // Only an absolute XDG_CONFIG_HOME counts. With it unset, HOME=/home/u and identifier "app" give
  // /home/u/.config/app/preferences.plist.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    base = config;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::filesystem::path(home) / ".config";
  else
    base = "/tmp";
  return base / (identifier.empty() ? std::string("tavrin") : identifier) / "preferences.plist";
}

std::optional<Json> PreferenceStore::value(const std::string& key) const {
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

void PreferenceStore::setValue(const std::string& key, Json value) {
  if (value.is_null()) {
    removeValue(key);
    return;
  }
  values_[key] = std::move(value);
}

void PreferenceStore::removeValue(const std::string& key) { values_.erase(key); }

std::optional<std::string> PreferenceStore::synchronize() {
  // Converts before touching the disk, so a refused value, such as a null inside an array, leaves
  // the existing file as it was.
  auto xml = toXmlPropertyList(values_);
  if (!xml) return "the preferences hold a value that a property list cannot carry";
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return "cannot create " + file_.parent_path().string() + ": " + error.message();
  return writeFileAtomically(file_, *xml, 0600);
}

}  // namespace tavrin::platform
