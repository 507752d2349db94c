#pragma once
#include <optional>
#include <string>

namespace tavrin::platform {

// The user's standard folders as the desktop's user-directory settings name them.
enum class StandardFolder {
  Documents,
  Library,
  Caches,
  Applications,
  Desktop,
  Downloads,
  Movies,
  Music,
  Pictures,
};

// Who the user is and where the user's folders are. Main thread.
class UserFolders {
 public:
  virtual ~UserFolders() = default;

  // The home folder the process runs with (HOME when it is set).
  virtual std::string homeDirectory() const = 0;
  // The home folder that the user database records for the login, whatever HOME says.
  virtual std::string accountHomeDirectory() const = 0;
  virtual std::string temporaryDirectory() const = 0;
  virtual std::string userName() const = 0;
  virtual std::string fullUserName() const = 0;
  // The absolute path of the folder, or none when the desktop names none.
  virtual std::optional<std::string> standardFolder(StandardFolder folder) const = 0;
};

}  // namespace tavrin::platform
