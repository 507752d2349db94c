// Small records kept between runs: data files as XML property lists, and single values in the
// shared preference store.
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "bridge/callback_method.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "window/stored_data.h"

namespace tavrin::window {

using bridge::answerThroughCallback;
using bridge::UtilTool;

namespace {
// These texts reach the page under `error`, so changing their wording changes what scripts see.
constexpr const char* kFileSaveError = "file save error.";
constexpr const char* kDataFormatError = "data format type is error.";
constexpr const char* kFileMissing = "file is not exists.";
constexpr const char* kKeyAndValueEmpty = "key and value can't empty!";
constexpr const char* kKeyEmpty = "key can't empty!";
constexpr const char* kKeyNotFound = "map key value no found!";

// Written to a new file that then replaces `path`, so a failed write leaves the old file.
// An existing file keeps its permission bits; a new one gets those the umask leaves.
bool writePropertyListFile(const std::string& path, const Json& value) {
  // An empty path counts as a failed save: the caller answers it with the same kFileSaveError as a
  // failed write.
  if (path.empty()) return false;
  // The conversion is finished before the file is touched, so a value without a property-list form
  // leaves the file at `path` alone. The detailed reason goes to the log only; the page gets the
  // general text.
  std::optional<std::string> xml = platform::toXmlPropertyList(value);
  if (!xml) {
    log::error("cannot save %s: %s", path.c_str(),
               platform::propertyListRefusal(value).value_or("no property-list form").c_str());
    return false;
  }
  // writeFileAtomically returns the reason of a failure, so having no value means success.
  return !platform::writeFileAtomically(path, *xml).has_value();
}

// The top-level dictionary of the property list at `path`; throws with the reason otherwise.
Json readPropertyListDictionary(const std::filesystem::path& path) {
  // The error_code form does not throw. If the check itself fails it answers false, and opening
  // the file below then decides.
  std::error_code error;
  // On POSIX systems a folder can be opened for reading and fails only at the read, so without
  // this check it would be reported as a file with bad contents.
  if (std::filesystem::is_directory(path, error))
    throw std::runtime_error(path.string() + " is a folder, not a property-list file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::ostringstream bytes;
  // Inserting an empty file sets failbit on `bytes` but throws nothing by default; the parser then
  // gets an empty string.
  bytes << in.rdbuf();
  std::optional<Json> parsed = platform::parsePropertyList(bytes.str());
  if (!parsed) throw std::runtime_error(path.string() + " does not hold a property list");
  // Callers rely on a dictionary at the root. A root of another type is refused, with its type
  // name in the reason.
  if (!parsed->is_object())
    throw std::runtime_error(path.string() + " holds a property-list " +
                             std::string(parsed->type_name()) + ", not a dictionary");
  return std::move(*parsed);
}

// Refuses values that a property list cannot carry before they reach the store, where they
// would keep every later flush from writing.
void storePreference(platform::PreferenceStore& store, const std::string& key, const Json& value) {
  // The value is checked inside a one-entry dictionary, so the key is tested together with it: key
  // "a" with value 1 is checked as {"a": 1}.
  Json entry = Json::object();
  entry[key] = value;
  if (std::optional<std::string> refusal = platform::propertyListRefusal(entry))
    throw std::invalid_argument("the preference store cannot hold the value: " + *refusal);
  // The check above must come before this call, and the flush after it, as the flush is what
  // writes the new value out. synchronize returns a reason on failure, which is thrown so that the
  // caller can answer it.
  store.setValue(key, value);
  if (std::optional<std::string> failure = store.synchronize()) throw std::runtime_error(*failure);
}

// The answers of the four operations, built from their argument objects.
Json savedAppInfo(const Json& arguments) {
  std::string filePath = bridge::textOr(arguments, "filePath", "");
  const Json* appInfo = UtilTool::member(arguments, "appInfo");
  Json result = {{"success", false}};
  // The type is checked before the path is used. With an empty `filePath`, an `appInfo` of 5
  // answers kDataFormatError, while an `appInfo` of {} gets as far as the write and answers
  // kFileSaveError.
  if (appInfo && (appInfo->is_object() || appInfo->is_array())) {
    bool written = writePropertyListFile(filePath, *appInfo);
    result["success"] = written;
    if (!written) result["error"] = kFileSaveError;
  } else {
    result["error"] = kDataFormatError;
  }
  return result;
}

Json loadedAppInfo(const Json& arguments) {
  std::string filePath = bridge::textOr(arguments, "filePath", "");
  Json result = {{"success", false}};
  std::error_code error;
  // The empty path is ruled out first. The error_code form of exists answers false when the path
  // cannot be examined, so such a path is answered as missing.
  if (!filePath.empty() && std::filesystem::exists(filePath, error)) {
    try {
      // The right side is evaluated before the key is created, so when reading throws, the answer
      // holds `success` false and `error` but no `result`.
      result["result"] = readPropertyListDictionary(filePath);
      result["success"] = true;
    } catch (const std::exception& failure) {
      result["error"] = failure.what();
    }
  } else {
    result["error"] = kFileMissing;
  }
  return result;
}

Json storedPreference(platform::PreferenceStore& store, const Json& arguments) {
  Json result = {{"success", false}};
  try {
    std::string key = bridge::textOr(arguments, "key", "");
    const Json* value = UtilTool::member(arguments, "value");
    // `!value` tests the pointer and not the value behind it, so a false or 0 that member finds
    // does not count as empty.
    if (key.empty() || !value) {
      result["error"] = kKeyAndValueEmpty;
    } else {
      // Throws for a value the store cannot carry and for a failed flush; both reach the page as
      // `error` through the catch below.
      storePreference(store, key, *value);
      result["success"] = true;
    }
  } catch (const std::exception& failure) {
    result["error"] = failure.what();
  }
  return result;
}

// The store is taken as const, so a lookup cannot change it. An unknown key is an ordinary answer
// with kKeyNotFound, not an exception.
Json foundPreference(const platform::PreferenceStore& store, const Json& arguments) {
  Json result = {{"success", false}};
  try {
    std::string key = bridge::textOr(arguments, "key", "");
    if (key.empty()) {
      result["error"] = kKeyEmpty;
    } else if (std::optional<Json> value = store.value(key)) {
      result["result"] = std::move(*value);
      result["success"] = true;
    } else {
      result["error"] = kKeyNotFound;
    }
  } catch (const std::exception& failure) {
    result["error"] = failure.what();
  }
  return result;
}
}  // namespace

void StoredData::saveAppInfo(const bridge::Argument& argument) {
  // savedAppInfo works from the argument object alone, so it is passed as a plain function, as is
  // loadedAppInfo below.
  answerThroughCallback(context_, "-[Window saveAppInfoToLocal:]", argument, savedAppInfo);
}

void StoredData::loadAppInfo(const bridge::Argument& argument) {
  answerThroughCallback(context_, "-[Window getAppInfoFromLocal:]", argument, loadedAppInfo);
}

void StoredData::setPreference(const bridge::Argument& argument) {
  // The two preference operations need the store from the context, hence a lambda that captures
  // this object.
  answerThroughCallback(context_, "-[Window setInfoToUserDefaults:]", argument,
                        [this](const Json& arguments) {
                          return storedPreference(context_.shell.preferences, arguments);
                        });
}

void StoredData::getPreference(const bridge::Argument& argument) {
  answerThroughCallback(context_, "-[Window getInfoFromUserDefaults:]", argument,
                        [this](const Json& arguments) {
                          return foundPreference(context_.shell.preferences, arguments);
                        });
}

}  // namespace tavrin::window
