/*
 * Wraps the C library's environment calls in one shared mutex. set() and unset() hold it
 * exclusively, get() and snapshot() hold it shared, so readers may overlap each other but not a
 * write. Names and values are copied into strings before locking, since the C calls need a closing
 * NUL that a string_view does not promise.
 */
#include "platform/environment.h"

#include <stdlib.h>

#include <mutex>
#include <shared_mutex>

extern char** environ;

namespace tavrin::platform {

namespace {
std::shared_mutex& environmentLock() {
  static std::shared_mutex lock;
  return lock;
}

bool isVariableName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}
}  // namespace

bool Environment::set(std::string_view name, std::string_view value) {
  if (!isVariableName(name) || value.find('\0') != std::string_view::npos) return false;
  std::string nameText(name);
  std::string valueText(value);
  std::unique_lock writing(environmentLock());
  return ::setenv(nameText.c_str(), valueText.c_str(), 1) == 0;
}

bool Environment::unset(std::string_view name) {
  if (!isVariableName(name)) return false;
  std::string nameText(name);
  std::unique_lock writing(environmentLock());
  return ::unsetenv(nameText.c_str()) == 0;
}

std::optional<std::string> Environment::get(std::string_view name) {
  if (!isVariableName(name)) return std::nullopt;
  std::string nameText(name);
  std::shared_lock reading(environmentLock());
  const char* value = ::getenv(nameText.c_str());
  if (!value) return std::nullopt;
  // Copied while the lock is still held, because a later write may change the text getenv() points
  // to.
  return std::string(value);
}

std::vector<std::string> Environment::snapshot() {
  std::vector<std::string> entries;
  std::shared_lock reading(environmentLock());
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace tavrin::platform
