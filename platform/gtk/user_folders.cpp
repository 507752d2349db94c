#include "platform/gtk/user_folders.h"

#include <glib.h>

#include <filesystem>

#include "platform/user_folder_paths.h"

namespace tavrin::platform::gtk {

namespace {
std::string join(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}
}  // namespace

std::string GtkUserFolders::homeDirectory() const { return g_get_home_dir(); }

std::string GtkUserFolders::accountHomeDirectory() const {
  return accountHomeFolder().value_or(homeDirectory());
}

std::string GtkUserFolders::temporaryDirectory() const { return g_get_tmp_dir(); }

std::string GtkUserFolders::userName() const { return g_get_user_name(); }

std::string GtkUserFolders::fullUserName() const {
  // GLib answers "Unknown" when the user database holds no full name; the login name is the
  // better stand-in then.
  std::string name = g_get_real_name();
  return name.empty() || name == "Unknown" ? userName() : name;
}

// A folder that the user-directory settings do not name is the conventional one below home,
// the folder those settings would name by default.
std::string GtkUserFolders::specialFolder(int directory, const char* conventionalName) const {
  const char* named = g_get_user_special_dir(static_cast<GUserDirectory>(directory));
  return named ? std::string(named) : join(homeDirectory(), conventionalName);
}

std::optional<std::string> GtkUserFolders::standardFolder(StandardFolder folder) const {
  switch (folder) {
    case StandardFolder::Documents:
      return specialFolder(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case StandardFolder::Desktop:
      return specialFolder(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case StandardFolder::Downloads:
      return specialFolder(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
    case StandardFolder::Movies:
      return specialFolder(G_USER_DIRECTORY_VIDEOS, "Videos");
    case StandardFolder::Music:
      return specialFolder(G_USER_DIRECTORY_MUSIC, "Music");
    case StandardFolder::Pictures:
      return specialFolder(G_USER_DIRECTORY_PICTURES, "Pictures");
    case StandardFolder::Library:
      return std::string(g_get_user_data_dir());
    case StandardFolder::Caches:
      return std::string(g_get_user_cache_dir());
    case StandardFolder::Applications:
      // Where a user's own applications are installed: their desktop entries.
      return join(g_get_user_data_dir(), "applications");
  }
  return std::nullopt;
}

}  // namespace tavrin::platform::gtk
