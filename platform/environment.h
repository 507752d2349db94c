#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

// The process environment behind one reader-writer lock. The C library's setenv and getenv are
// not safe against each other on different threads (a write may move the table a reader is
// walking), so every access in the system goes through here: writers on the main thread,
// readers anywhere (background tasks, child processes being started). All functions may be
// called from any thread.
class Environment {
 public:
  Environment() = delete;

  // Sets `name` to `value`, replacing an earlier value. Answers false when the name cannot be
  // a variable name (empty, or holding "=" or a NUL) or the value holds a NUL.
  static bool set(std::string_view name, std::string_view value);
  // Removes `name`; a missing variable is no failure.
  static bool unset(std::string_view name);
  // The value of `name`, or none when it is not set.
  static std::optional<std::string> get(std::string_view name);
  // Every variable as "NAME=value", in the environment's own order: what a child process
  // started now would inherit.
  static std::vector<std::string> snapshot();
};

}  // namespace tavrin::platform
