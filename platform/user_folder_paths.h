#pragma once
#include <optional>
#include <string>

namespace tavrin::platform {

// The user's folders as the process environment names them, for what must follow the
// environment as it is at the time of the call (launch-task paths). Any thread.

// HOME, or else the home folder the user database records, or else "/".
std::string homeFolder();
// The home folder the user database records for the login, whatever HOME says; none when it
// records none.
std::optional<std::string> accountHomeFolder();
// TMPDIR, or else "/tmp".
std::string temporaryFolder();
// XDG_CACHE_HOME when it is an absolute path, or else ".cache" in the home folder.
std::string cachesFolder();

}  // namespace tavrin::platform
