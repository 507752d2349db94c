#pragma once
#include "platform/user_folders.h"

namespace tavrin::platform::gtk {

// The user's folders from GLib: the XDG user-directory settings (user-dirs.dirs) for the
// desktop, documents, downloads, music, pictures and videos folders, the XDG base directories
// for the data, cache and applications folders, and the user database for names and the
// account's home folder.
class GtkUserFolders final : public UserFolders {
 public:
  std::string homeDirectory() const override;
  std::string accountHomeDirectory() const override;
  std::string temporaryDirectory() const override;
  std::string userName() const override;
  std::string fullUserName() const override;
  std::optional<std::string> standardFolder(StandardFolder folder) const override;

 private:
  std::string specialFolder(int directory, const char* conventionalName) const;
};

}  // namespace tavrin::platform::gtk
