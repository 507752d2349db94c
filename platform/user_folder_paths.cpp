/*
 * Works out the folders anew at each call through a chain of fallbacks: cachesFolder relies on
 * homeFolder, which turns to accountHomeFolder when HOME is unset or empty.
 */
#include "platform/user_folder_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.h"

namespace tavrin::platform {

namespace {
std::string variable(const char* name) { return Environment::get(name).value_or(""); }
}  // namespace

std::optional<std::string> accountHomeFolder() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no definite limit, hence the fixed size.
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry also returns 0, with `found` null; pw_dir points into `buffer`, so it is
  // copied out.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::string homeFolder() {
  if (std::string home = variable("HOME"); !home.empty()) return home;
  return accountHomeFolder().value_or("/");
}

std::string temporaryFolder() {
  std::string folder = variable("TMPDIR");
  return folder.empty() ? "/tmp" : folder;
}

std::string cachesFolder() {
  std::string folder = variable("XDG_CACHE_HOME");
  if (!folder.empty() && folder.front() == '/') return folder;
  return homeFolder() + "/.cache";
}

}  // namespace tavrin::platform
