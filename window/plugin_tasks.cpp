// Tasks and plug-ins: execTask runs a task class of a plug-in bundle inside the application
// bundle, execBuildInTask one of the classes present in the program. The class-level setters
// run here on the main thread; the task itself runs on the default background queue and
// reports through the delegate it is handed.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/callback_method.h"
#include "bridge/opaque_object.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/background_queue.h"
#include "platform/log.h"
#include "platform/plugin_bundle.h"
#include "platform/task_classes.h"
#include "window/plugin_tasks.h"

namespace tavrin::window {

using bridge::BridgeObject;
using bridge::textOr;
using platform::PluginBundle;
using platform::TaskClass;

namespace {
constexpr const char* kExecTask = "-[Window execTask:]";
constexpr const char* kExecBuildInTask = "-[Window execBuildInTask:]";
constexpr std::string_view kLifecycle = TAVRIN_PLUGIN_LIFECYCLE;

// What a task run is handed: the method to call (empty for the standard entry) and the JSON of
// `arguments`, none when the page gave none.
struct TaskRun {
  std::string passBack;
  std::string callMethod;
  // None means that the page gave no `arguments`, which differs from a text holding empty JSON.
  std::optional<std::string> argv;
};

TaskRun readTaskRun(const Json& arguments) {
  TaskRun run{textOr(arguments, "passBack", ""), textOr(arguments, "callMethod", ""), {}};
  // The JSON is written compactly, without line breaks. Invalid UTF-8 is replaced; the default
  // handler would throw instead.
  if (const Json* value = bridge::UtilTool::member(arguments, "arguments"))
    run.argv = value->dump(-1, ' ', false, Json::error_handler_t::replace);
  return run;
}

// The search goes on behind the inserted text, so a replacement is never searched again. `from`
// must not be empty, as an empty text matches everywhere and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// "/plugin/Name.bundle" and "/Plugin/Name.bundle" both name "/PlugIns/Name.bundle".
std::string rewrittenToolPath(std::string path) {
  // The prefix only decides whether to rewrite; after that every occurrence is replaced.
  // "/plugin/a/Plugin/b.bundle" becomes "/PlugIns/a/PlugIns/b.bundle", while a path with another
  // beginning is returned unchanged.
  if (!path.starts_with("/plugin/") && !path.starts_with("/Plugin")) return path;
  replaceAll(path, "/plugin/", "/PlugIns/");
  replaceAll(path, "/Plugin/", "/PlugIns/");
  return path;
}

// Plug-ins come from inside the application bundle only: no ".." component, no NUL.
bool staysInsideBundle(std::string_view path) {
  // A C string ends at the first NUL, so a path holding one could be read there as a shorter path
  // than the one checked here.
  if (path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  // Compares whole components: "/PlugIns/../x" is split into "", "PlugIns" and "..", and is
  // refused at the third, while "a..b" passes. The loop includes start == size, where substr gives
  // an empty component, and then ends because start moves past the size.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Gives null for a null entry, for an object that is not opaque and for an opaque one holding
// something else, since the pointer form of any_cast does not throw. The result is borrowed from
// the object.
const PluginBundle* bundleIn(const std::shared_ptr<BridgeObject>& object) {
  auto* opaque = dynamic_cast<bridge::OpaqueObject*>(object.get());
  auto* bundle = opaque ? std::any_cast<std::shared_ptr<PluginBundle>>(&opaque->value()) : nullptr;
  return bundle ? bundle->get() : nullptr;
}

// Turns a setter's outcome into an error text, or none on success. A missing status means that the
// class does not have the operation, and counts as a failure too.
std::optional<std::string> failureOf(const TaskClass& taskClass, const char* operation,
                                     std::optional<tavrin_status> status) {
  if (!status) return "+[" + taskClass.name() + " " + operation + "]: the class does not answer";
  if (*status == TAVRIN_STATUS_OK) return std::nullopt;
  return "+[" + taskClass.name() + " " + operation + "]: " + platform::statusText(*status);
}

// setMyDelegate:, setMyPassback:, setMyLifecycle:; none, or the first failure.
std::optional<std::string> handOver(const TaskClass& taskClass, const tavrin_delegate* delegate,
                                    const std::string& passBack) {
  // A failure ends the sequence at once; what was set before it stays set on the class.
  if (auto failure = failureOf(taskClass, "setMyDelegate:", taskClass.setMyDelegate(delegate)))
    return failure;
  if (auto failure = failureOf(taskClass, "setMyPassback:", taskClass.setMyPassback(passBack)))
    return failure;
  return failureOf(taskClass, "setMyLifecycle:", taskClass.setMyLifecycle(kLifecycle));
}

// The background job; a failure inside it is dropped.
void startTaskRun(const TaskClass& taskClass, TaskRun run, bool standardEntry) {
  // The run is moved into the job, so its texts outlive the caller. The class is held by pointer
  // only and must stay alive until the job has finished.
  platform::defaultBackgroundQueue().post(
      [taskClass = &taskClass, run = std::move(run), standardEntry]() noexcept {
        // The job is noexcept, so an exception leaving it would end the process; the catch below
        // stops that.
        try {
          if (standardEntry)
            taskClass->runWithArgv(run.argv);
          else
            taskClass->callMethodWithArgv(run.callMethod, run.argv);
        } catch (...) {
        }
      });
}
}  // namespace

void PluginTasks::execTask(const bridge::Argument& argument, const tavrin_delegate* delegate) {
  answerThroughCallback(context_, kExecTask, argument, [this, delegate](const Json& arguments) {
    return runPluginTask(arguments, delegate);
  });
}

void PluginTasks::execBuiltInTask(const bridge::Argument& argument,
                                  const tavrin_delegate* delegate) {
  answerThroughCallback(
      context_, kExecBuildInTask, argument,
      [this, delegate](const Json& arguments) { return runBuiltInTask(arguments, delegate); });
}

std::optional<Json> PluginTasks::runPluginTask(const Json& arguments,
                                               const tavrin_delegate* delegate) {
  TaskRun run = readTaskRun(arguments);
  bool useThread = bridge::booleanOr(arguments, "useThread", false);
  std::string packageMode = textOr(arguments, "packageMode", "bundle");
  std::string toolPath = rewrittenToolPath(textOr(arguments, "taskToolPath", ""));
  std::string className = textOr(arguments, "bundleClassName", "className");

  // Decided before the package mode and the path are looked at, so without `useThread` even a
  // missing plug-in is answered with `success` true.
  if (!useThread) return Json{{"success", true}};
  if (packageMode != "bundle") {
    log::system("... comeon soon%s [Line %d] ", kExecTask, __LINE__);
    return std::nullopt;
  }
  // No separator is added, so `toolPath` has to bring its own leading slash: "/PlugIns/A.bundle"
  // gives ".../Contents/PlugIns/A.bundle".
  std::string pluginPath = context_.shell.bundle.path().string() + "/Contents" + toolPath;
  std::shared_ptr<PluginBundle> bundle;
  try {
    bundle = findPluginBundle(toolPath, pluginPath);
  } catch (const std::exception& failure) {
    log::error("%s%s [Line %d] ", failure.what(), kExecTask, __LINE__);
    return std::nullopt;
  }
  // findPluginBundle has already logged this case.
  if (!bundle) return std::nullopt;

  const TaskClass* taskClass = nullptr;
  try {
    // The bundle is loaded before it is asked for a class. Load and hand-over failures are both
    // thrown, so that they end in the one log line below.
    if (std::optional<std::string> failure = bundle->load()) throw std::runtime_error(*failure);
    taskClass = bundle->classNamed(className);
    // A bundle without the class runs nothing, silently.
    if (!taskClass) return std::nullopt;
    if (auto failure = handOver(*taskClass, delegate, run.passBack))
      throw std::runtime_error(*failure);
  } catch (const std::exception& failure) {
    log::error("error = %s%s [Line %d] ", failure.what(), kExecTask, __LINE__);
    return std::nullopt;
  }
  // Set before the job is posted, so that the task can rely on it. No result is checked here, so
  // it cannot stop the run.
  taskClass->setMySelfBundlePath(pluginPath);
  // Read in a statement of its own: the order in which a call's arguments are evaluated is not
  // fixed, so inside the call below `run` might already have been moved from.
  bool standardEntry = run.callMethod.empty();
  startTaskRun(*taskClass, std::move(run), standardEntry);
  return std::nullopt;
}

// The path check looks at `toolPath` only, as `pluginPath` is that text behind the application's
// own folder. A refused path and a bundle that is not found end the same way.
std::shared_ptr<PluginBundle> PluginTasks::findPluginBundle(const std::string& toolPath,
                                                            const std::string& pluginPath) {
  std::shared_ptr<PluginBundle> bundle =
      staysInsideBundle(toolPath) ? PluginBundle::bundleWithPath(pluginPath) : nullptr;
  // A failed search clears the last bundle but leaves lastBundlePath_ and the dictionary as they
  // were.
  lastBundle_ = bundle ? std::make_shared<bridge::OpaqueObject>(bundle) : nullptr;
  if (!bundle) {
    log::warning("can't find [%s] plugin%s [Line %d] ", log::visible(toolPath).c_str(), kExecTask,
                 __LINE__);
    return nullptr;
  }
  bool known = false;
  // Bundles are compared by identity, not by path: one already entered under another path is not
  // entered again, and lastBundlePath_ then keeps its value. Entries holding something else give
  // null and so never match.
  for (const auto& [path, entry] : bundles_) known = known || bundleIn(entry) == bundle.get();
  if (!known) {
    lastBundlePath_ = pluginPath;
    bundles_[pluginPath] = lastBundle_;
  }
  return bundle;
}

std::optional<Json> PluginTasks::runBuiltInTask(const Json& arguments,
                                                const tavrin_delegate* delegate) {
  TaskRun run = readTaskRun(arguments);
  bool useThread = bridge::booleanOr(arguments, "useThread", false);
  // Without a `className` the literal text "className" is looked up like any other name.
  std::string className = textOr(arguments, "className", "className");
  if (!useThread) return Json{{"success", true}};
  try {
    // A class that is not registered ends the call without a log line, unlike a failed hand-over,
    // which is thrown and logged below.
    const TaskClass* taskClass = platform::TaskClassRegistry::shared().classNamed(className);
    if (!taskClass) return std::nullopt;
    // The instance only shows that the class can give one; nothing uses it.
    if (!taskClass->getShareInstance() && !taskClass->constructsInstance()) return std::nullopt;
    if (auto failure = handOver(*taskClass, delegate, run.passBack))
      throw std::runtime_error(*failure);
    // The standard entry is not used for these classes: callMethodWithArgv runs in each case, with
    // an empty name if the page gave no `callMethod`.
    startTaskRun(*taskClass, std::move(run), false);
  } catch (const std::exception& failure) {
    log::error("%s%s [Line %d] ", failure.what(), kExecBuildInTask, __LINE__);
  }
  // Reached both after a start and after a logged failure, so the return value does not tell them
  // apart.
  return std::nullopt;
}

}  // namespace tavrin::window
