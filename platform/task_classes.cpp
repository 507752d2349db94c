/*
 * Calls task classes through C descriptors that may be shorter than this build's structure, and
 * keeps the process-wide list of them. Each TaskClass operation first fetches its function pointer
 * through TASK_MEMBER and, when that is null, answers without calling anything. The registry's
 * lock covers only its list: the entries it hands out are used after the lock is released, and
 * operations run outside it.
 */
#include "platform/task_classes.h"

#include <cstddef>

namespace tavrin::platform {

namespace {
// A member exists when the module's build of the structure reaches it and it is set.
#define TASK_MEMBER(descriptor, field)                                                  \
  ((descriptor).size >= offsetof(tavrin_task_class, field) + sizeof((descriptor).field) \
       ? (descriptor).field                                                             \
       : nullptr)

// A none text crosses as NULL with length 0, an empty one as a non-null pointer with length 0, so
// the receiver can tell them apart.
const char* dataOf(const std::optional<std::string>& text) { return text ? text->data() : nullptr; }
size_t lengthOf(const std::optional<std::string>& text) { return text ? text->size() : 0; }
}  // namespace

void* TaskClass::getShareInstance() const {
  // The size test comes before the read: a member of 8 bytes at offset 40 needs a size of at least
  // 48, and with a size of 40 it counts as null and is not touched.
  auto* operation = TASK_MEMBER(*descriptor_, get_share_instance);
  return operation ? operation() : nullptr;
}

bool TaskClass::constructsInstance() const {
  auto* construct = TASK_MEMBER(*descriptor_, new_instance);
  // A class without new_instance counts as constructible; only a constructor that is present and
  // returns null gives false.
  if (!construct) return true;
  void* instance = construct();
  if (!instance) return false;
  if (auto* release = TASK_MEMBER(*descriptor_, free_instance)) release(instance);
  return true;
}

std::optional<tavrin_status> TaskClass::setMyDelegate(const tavrin_delegate* delegate) const {
  auto* operation = TASK_MEMBER(*descriptor_, set_my_delegate);
  if (!operation) return std::nullopt;
  return operation(delegate);
}

std::optional<tavrin_status> TaskClass::setMyPassback(std::string_view passback) const {
  auto* operation = TASK_MEMBER(*descriptor_, set_my_passback);
  if (!operation) return std::nullopt;
  // A string_view need not end in NUL, so the length has to travel with the pointer.
  return operation(passback.data(), passback.size());
}

std::optional<tavrin_status> TaskClass::setMyLifecycle(std::string_view lifecycle) const {
  auto* operation = TASK_MEMBER(*descriptor_, set_my_lifecycle);
  if (!operation) return std::nullopt;
  return operation(lifecycle.data(), lifecycle.size());
}

std::optional<tavrin_status> TaskClass::setMySelfBundlePath(std::string_view path) const {
  auto* operation = TASK_MEMBER(*descriptor_, set_my_self_bundle_path);
  if (!operation) return std::nullopt;
  return operation(path.data(), path.size());
}

std::optional<tavrin_status> TaskClass::runWithArgv(const std::optional<std::string>& argv) const {
  auto* operation = TASK_MEMBER(*descriptor_, run_with_argv);
  if (!operation) return std::nullopt;
  return operation(dataOf(argv), lengthOf(argv));
}

std::optional<tavrin_status> TaskClass::callMethodWithArgv(
    std::string_view method, const std::optional<std::string>& argv) const {
  auto* operation = TASK_MEMBER(*descriptor_, call_method_with_argv);
  if (!operation) return std::nullopt;
  return operation(method.data(), method.size(), dataOf(argv), lengthOf(argv));
}

#undef TASK_MEMBER

const char* statusText(tavrin_status status) {
  switch (status) {
    case TAVRIN_STATUS_OK:
      return "no failure";
    case TAVRIN_STATUS_FAILED:
      return "the task failed";
    case TAVRIN_STATUS_EXCEPTION:
      return "the task threw an exception";
    case TAVRIN_STATUS_INVALID_JSON:
      return "a text is not valid JSON";
    case TAVRIN_STATUS_INVALID_ARGUMENT:
      return "a required value is missing";
    case TAVRIN_STATUS_GONE:
      return "the window has gone";
    case TAVRIN_STATUS_NO_SUCH_METHOD:
      return "no such task method";
  }
  // Stands after the switch so that a number outside the cases, which a module can return, still
  // gets a text.
  return "an unknown failure";
}

TaskClassRegistry& TaskClassRegistry::shared() {
  // Never destroyed: task classes stay reachable while background tasks end.
  static TaskClassRegistry* registry = new TaskClassRegistry;
  return *registry;
}

const TaskClass& TaskClassRegistry::add(const tavrin_task_class& descriptor,
                                        const PluginBundle* origin) {
  std::lock_guard lock(mutex_);
  // A deque's emplace_back keeps references to earlier elements valid, where a growing vector
  // would move them; callers hold these references beyond the lock.
  return classes_.emplace_back(descriptor, origin);
}

const TaskClass* TaskClassRegistry::classNamed(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const TaskClass& each : classes_)
    if (each.name() == name) return &each;
  return nullptr;
}

// Origins are compared by address, so a null `origin` finds only classes added without a bundle,
// not those of any origin.
const TaskClass* TaskClassRegistry::classNamed(std::string_view name,
                                               const PluginBundle* origin) const {
  std::lock_guard lock(mutex_);
  for (const TaskClass& each : classes_)
    if (each.origin() == origin && each.name() == name) return &each;
  return nullptr;
}

}  // namespace tavrin::platform
