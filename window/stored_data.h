#pragma once
#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::window {

// Small records kept between runs: data files as XML property lists, and single values in the
// shared preference store. Each operation answers its script callback with `success` and
// `result` or `error`. Main thread.
class StoredData {
 public:
  explicit StoredData(const bridge::BridgeObjectContext& context) : context_(context) {}
  StoredData(const StoredData&) = delete;
  StoredData& operator=(const StoredData&) = delete;

  // Writes `appInfo` (an object or an array) to `filePath` as an XML property list,
  // atomically.
  void saveAppInfo(const bridge::Argument& argument);
  // Reads the dictionary of the property list at `filePath`.
  void loadAppInfo(const bridge::Argument& argument);
  // `value` under `key` in the shared preference store, flushed to disk at once.
  void setPreference(const bridge::Argument& argument);
  void getPreference(const bridge::Argument& argument);

 private:
  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
};

}  // namespace tavrin::window
