/*
 * Runs the programs listed under Tasks in the configuration, one after another. process_tasks()
 * reads a task, asks blockedByConditions() whether the stored numbers rule it out, and gives it to
 * runTask(), which starts the child and calls recordConditions() after a zero status. Failures
 * have two reaches: one while reading a task or checking its conditions ends the whole run, while
 * one inside runTask() is logged and the next task follows. Tasks ahead of a malformed one have
 * already run by then.
 */
#include "app/launch_tasks.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/child_process.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "modules/object_text.h"
#include "platform/log.h"
#include "platform/user_folder_paths.h"

namespace tavrin::app {

namespace {
using bridge::UtilTool;
using modules::objectText;

// A malformed task: the rest of the run is abandoned.
class TaskReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `value` serves twice: it is compared with the number stored under `key`, and it is written there
// once the task succeeds.
struct Condition {
  std::string key;
  std::string op;
  std::uint64_t value = 0;
};

void replaceEvery(std::string& text, const std::string& token, const std::string& replacement) {
  // The search resumes behind the inserted text, so a replacement that contains its own token
  // cannot loop forever.
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + replacement.size())) {
    text.replace(at, token.size(), replacement);
  }
}

// Answers a reference, so `absent` has to outlive the use of the result; readTask() passes a
// static array.
const Json& arrayMember(const Json& dictionary, const char* key, const Json& absent) {
  const Json* member = UtilTool::member(dictionary, key);
  if (!member) return absent;
  if (!member->is_array())
    throw TaskReadError(std::string(key) + " is not an array: " + member->dump());
  return *member;
}

// A conversion failure that names what was being read.
template <typename Read>
auto named(const std::string& what, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const bridge::ConversionError& failure) {
    throw TaskReadError(what + ": " + failure.what());
  }
}

std::string textNamed(const Json& value, const std::string& what) {
  return named(what, [&] { return bridge::readText(value); });
}

std::optional<std::string> optionalText(const Json& dictionary, const char* key) {
  const Json* member = UtilTool::member(dictionary, key);
  if (!member) return std::nullopt;
  return textNamed(*member, key);
}

// Condition values are numbers; a text is refused rather than read for its leading digits.
std::uint64_t conditionValue(const Json& condition) {
  const Json* value = UtilTool::member(condition, "value");
  // A condition without a value compares and records 0.
  if (!value) return 0;
  if (!value->is_number() && !value->is_boolean())
    throw TaskReadError("condition value is not a number: " + value->dump());
  return bridge::readUnsigned(*value);
}

Condition readCondition(const Json& element) {
  if (!element.is_object()) throw TaskReadError("condition is not an object: " + element.dump());
  const Json* key = UtilTool::member(element, "key");
  if (!key) throw TaskReadError("condition has no key: " + element.dump());
  return Condition{textNamed(*key, "condition key"), optionalText(element, "op").value_or(""),
                   conditionValue(element)};
}

// The stored value read as an integer, as the store's own integer reading does: numbers and
// number texts convert, anything else counts as 0.
std::uint64_t storedNumber(const Json& stored) {
  if (stored.is_number() || stored.is_boolean() || stored.is_string())
    return bridge::readUnsigned(stored);
  return 0;
}

// Whether one condition skips the task. ">" skips on equality as well, exactly as ">=" does.
bool blocks(const std::string& op, std::uint64_t stored, std::uint64_t value) {
  // With ">=" and value 3, a stored 2 lets the task run; success stores 3, and the next launch
  // skips it as 3 >= 3.
  if (op == ">" || op == ">=") return stored >= value;
  if (op == "<") return stored < value;
  if (op == "<=") return stored <= value;
  if (op == "==") return stored == value;
  // An unknown or empty op never skips the task, though recordConditions() still writes its value.
  return false;
}
}  // namespace

struct LaunchTasks::Task {
  std::string id;
  std::string descript;
  ChildProcessRequest request;
  // Stays false when taskAppPath is absent; that is reported only by runTask(), so the tasks after
  // it still run.
  bool hasProgram = false;
  bool waitUntilExit = false;
  std::vector<Condition> conditions;
};

LaunchTasks::LaunchTasks(std::optional<Json> configuration, platform::Bundle bundle,
                         platform::PreferenceStore& preferences)
    : configuration_(std::move(configuration)),
      bundle_(std::move(bundle)),
      preferences_(preferences) {}

void LaunchTasks::process_tasks() {
  log::system("<App> process_tasks");
  try {
    const Json* tasks = configuration_ ? UtilTool::member(*configuration_, "Tasks") : nullptr;
    if (!tasks) return;
    if (!tasks->is_array()) throw TaskReadError("Tasks is not an array: " + tasks->dump());
    for (const Json& element : *tasks) {
      Task task = readTask(element);
      if (blockedByConditions(task)) {
        log::system("不符合条件");
        continue;
      }
      runTask(task);
    }
  } catch (const std::exception& failure) {
    log::error("error: %s", failure.what());
  }
}

LaunchTasks::Task LaunchTasks::readTask(const Json& element) const {
  if (!element.is_object()) throw TaskReadError("task is not an object: " + element.dump());
  Task task;
  task.id = objectText(UtilTool::member(element, "id"));
  task.descript = objectText(UtilTool::member(element, "descript"));
  if (auto program = update_env_string(optionalText(element, "taskAppPath"))) {
    task.request.program = *program;
    task.hasProgram = true;
  }
  static const Json noElements = Json::array();
  // Each element becomes one argument: no shell splits it, and only the tokens of
  // update_env_string() are expanded.
  for (const Json& argument : arrayMember(element, "command", noElements))
    task.request.arguments.push_back(*update_env_string(textNamed(argument, "command")));
  // An empty folder text counts as none, so the child starts in the parent's folder.
  if (auto folder = optionalText(element, "currentDirectoryPath"); folder && !folder->empty())
    task.request.workingDirectory = update_env_string(folder);
  if (const Json* environment = UtilTool::member(element, "environmentDic")) {
    if (!environment->is_object())
      throw TaskReadError("environmentDic is not an object: " + environment->dump());
    // An empty dictionary leaves the environment unset and the child inherits the parent's. One
    // entry is enough to replace it whole, so PATH and the like must then be listed too; the
    // values are taken without token expansion.
    if (!environment->empty()) {
      std::vector<std::string> variables;
      for (const auto& [name, value] : environment->items())
        variables.push_back(name + "=" + textNamed(value, "environmentDic " + name));
      task.request.environment = std::move(variables);
    }
  }
  task.waitUntilExit =
      named("waitUntilExit", [&] { return bridge::booleanOr(element, "waitUntilExit", false); });
  for (const Json& condition : arrayMember(element, "conditions", noElements))
    task.conditions.push_back(readCondition(condition));
  return task;
}

bool LaunchTasks::blockedByConditions(const Task& task) const {
  // One blocking condition is enough. A key with nothing stored blocks nothing, which lets a task
  // run the first time.
  for (const Condition& condition : task.conditions) {
    std::optional<Json> stored = preferences_.value(condition.key);
    if (stored && blocks(condition.op, storedNumber(*stored), condition.value)) return true;
  }
  return false;
}

void LaunchTasks::runTask(const Task& task) {
  try {
    if (!task.hasProgram) throw std::runtime_error("the task names no program (taskAppPath)");
    ChildProcess child = ChildProcess::start(task.request);
    // Without waitUntilExit the status is asked for just once, right after the start. A child
    // still running then takes the error path: it is logged and no condition is recorded, while
    // the program itself runs on and the ChildProcess destructor has it reaped.
    std::optional<int> status = task.waitUntilExit ? child.waitUntilExit() : child.statusIfEnded();
    if (!status)
      throw std::runtime_error("task still running: " + task.request.program + " (pid " +
                               std::to_string(child.pid()) + ")");
    // Leaving the conditions unwritten keeps this run from blocking the task at the next launch.
    if (*status != 0) {
      log::warning("<app>process_task [id:%s, descript:%s] failed.", task.id.c_str(),
                   task.descript.c_str());
      return;
    }
    log::system("<app>process_task [id:%s, descript:%s] success.", task.id.c_str(),
                task.descript.c_str());
    recordConditions(task);
  } catch (const std::exception& failure) {
    log::error("发现错误: %s", failure.what());
  }
}

void LaunchTasks::recordConditions(const Task& task) {
  if (task.conditions.empty()) return;
  for (const Condition& condition : task.conditions)
    preferences_.setValue(condition.key, Json(condition.value));
  // A failure thrown here is logged by runTask(), after the success message; the values have been
  // set already.
  if (auto failure = preferences_.synchronize()) throw std::runtime_error(*failure);
}

// Tokens match exactly as spelled here, and unknown ones stay in the text. None is answered only
// for none, so callers that pass a text may dereference the result.
std::optional<std::string> LaunchTasks::update_env_string(
    const std::optional<std::string>& text) const {
  if (!text) return std::nullopt;
  std::string home = platform::homeFolder();
  const std::pair<const char*, std::string> tokens[] = {
      {"${HOME}", home},
      {"${BUNDLE}", bundle_.path().string()},
      {"${BUNDEL_RESOURCE}", bundle_.resourcesPath().string()},
      {"${BUNDEL_PLUGIN}", bundle_.pluginsPath().string()},
      {"${DOCUMENTS}", home + "/Documents"},
      {"${LIBRARY}", home + "/Library"},
      {"${TEMP}", platform::temporaryFolder()},
      {"${CACHE}", platform::cachesFolder()},
  };
  std::string result = *text;
  // Tokens are replaced in list order, each over the result of the one before. With a home of
  // /home/u, "${DOCUMENTS}/a" becomes "/home/u/Documents/a".
  for (const auto& [token, replacement] : tokens) replaceEvery(result, token, replacement);
  return result;
}

}  // namespace tavrin::app
