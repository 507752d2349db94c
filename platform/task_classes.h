#pragma once
#include <tavrin/plugin.h>

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class PluginBundle;

// One task class, of the program itself or of a loaded plug-in, called through its class-level
// operations. Each call answers the operation's status, or none when the class does not answer
// the operation (a member that is NULL or lies past the size its module was built with).
// Values are JSON texts; a none `argv` crosses as NULL. Thread-safe as far as the class is.
class TaskClass {
 public:
  TaskClass(const tavrin_task_class& descriptor, const PluginBundle* origin)
      : descriptor_(&descriptor), name_(descriptor.name ? descriptor.name : ""), origin_(origin) {}

  const std::string& name() const { return name_; }
  // The bundle the class came from; none for a class of the program.
  const PluginBundle* origin() const { return origin_; }

  // getShareInstance; none when the class does not answer or answers none.
  void* getShareInstance() const;
  // The plain construction: false when it gives none. The instance is released again, since
  // nothing uses it.
  bool constructsInstance() const;

  std::optional<tavrin_status> setMyDelegate(const tavrin_delegate* delegate) const;
  std::optional<tavrin_status> setMyPassback(std::string_view passback) const;
  std::optional<tavrin_status> setMyLifecycle(std::string_view lifecycle) const;
  std::optional<tavrin_status> setMySelfBundlePath(std::string_view path) const;
  std::optional<tavrin_status> runWithArgv(const std::optional<std::string>& argv) const;
  std::optional<tavrin_status> callMethodWithArgv(std::string_view method,
                                                  const std::optional<std::string>& argv) const;

 private:
  const tavrin_task_class* descriptor_;
  std::string name_;
  const PluginBundle* origin_;
};

// A short English text for a status, for log lines.
const char* statusText(tavrin_status status);

// Every task class present in the running program: those the program registers and those of
// the plug-ins loaded so far. Entries are never removed. Thread-safe.
class TaskClassRegistry {
 public:
  // The process's registry; it lives until the process ends.
  static TaskClassRegistry& shared();

  // Adds a class; the descriptor lives as long as the process. A name already present keeps
  // answering its first class under classNamed(name).
  const TaskClass& add(const tavrin_task_class& descriptor, const PluginBundle* origin);
  // The first class of that name, whatever its origin.
  const TaskClass* classNamed(std::string_view name) const;
  // The class of that name that came from `origin`.
  const TaskClass* classNamed(std::string_view name, const PluginBundle* origin) const;

 private:
  mutable std::mutex mutex_;
  std::deque<TaskClass> classes_;
};

// Makes a class built into the program findable by execBuildInTask.
inline void registerBuiltInTaskClass(const tavrin_task_class& descriptor) {
  TaskClassRegistry::shared().add(descriptor, nullptr);
}

}  // namespace tavrin::platform
