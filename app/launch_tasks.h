#pragma once
#include <optional>
#include <string>

#include "platform/bundle.h"
#include "platform/json.h"
#include "platform/preference_store.h"

namespace tavrin::app {

// Runs the programs that the configuration lists under `Tasks`, one after the other, while the
// application is finishing its launch. Conditions kept in the preference store skip a task; a
// successful run records its condition values there. Main thread only.
class LaunchTasks {
 public:
  LaunchTasks(std::optional<Json> configuration, platform::Bundle bundle,
              platform::PreferenceStore& preferences);

  void process_tasks();

  // `text` with "${HOME}", "${BUNDLE}", "${BUNDEL_RESOURCE}", "${BUNDEL_PLUGIN}", "${DOCUMENTS}",
  // "${LIBRARY}", "${TEMP}" and "${CACHE}" replaced, in that order; none stays none.
  std::optional<std::string> update_env_string(const std::optional<std::string>& text) const;

 private:
  struct Task;
  Task readTask(const Json& element) const;
  bool blockedByConditions(const Task& task) const;
  void runTask(const Task& task);
  void recordConditions(const Task& task);

  std::optional<Json> configuration_;
  platform::Bundle bundle_;
  platform::PreferenceStore& preferences_;
};

}  // namespace tavrin::app
