/*
 * Shows items in the desktop's file manager and moves items to the trash. Paths become file URIs
 * and go to the file manager in one D-Bus call; when that call fails, the distinct folders that
 * hold the items are opened through the workspace instead. The bus call and the trashing both
 * block the calling thread until they finish, the bus call for up to ten seconds.
 */
#include "platform/gtk/file_manager.h"

#include <gio/gio.h>

#include <algorithm>
#include <filesystem>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager answers at once; one that the bus has to start may take a while.
constexpr int kShowItemsTimeoutMs = 10000;

std::string fileUri(const std::string& path) {
  // g_filename_to_uri refuses a relative path; the failure is logged and comes back as an empty
  // text, which showItems skips.
  GlibError error;
  GText uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri.get()) log::warning("No URI for %s: %s", path.c_str(), error.message().c_str());
  return uri.str();
}

std::filesystem::path containingFolder(const std::string& path) {
  // A trailing slash leaves the filename empty, so it is stripped first: "/a/b/" becomes "/a/b"
  // and gives "/a", not the item itself. The root has no relative part and gives "/".
  std::filesystem::path item(path);
  while (item.has_relative_path() && !item.has_filename()) item = item.parent_path();
  return item.parent_path();
}
}  // namespace

bool GtkFileManager::showItems(const std::vector<std::string>& paths) {
  std::vector<std::string> uris;
  for (const auto& path : paths) {
    std::string uri = fileUri(path);
    if (!uri.empty()) uris.push_back(std::move(uri));
  }
  if (uris.empty()) return false;
  return askFileManager(uris) || openContainingFolders(paths);
}

bool GtkFileManager::askFileManager(const std::vector<std::string>& uris) {
  GlibError error;
  GObjectPtr<GDBusConnection> bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) {
    log::warning("No session bus for the file manager: %s", error.message().c_str());
    return false;
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  // g_variant_new ends the builder and the call consumes the floating arguments, so only the reply
  // is left to release.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
      g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
      nullptr, error.out());
  if (!reply) {
    log::warning("The file manager did not show the items: %s", error.message().c_str());
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool GtkFileManager::openContainingFolders(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> folders;
  for (const auto& path : paths) {
    std::filesystem::path folder = containingFolder(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  bool opened = false;
  // openFile stands before the "or" so that the remaining folders are still opened after one
  // success.
  for (const auto& folder : folders) opened = workspace_.openFile(folder) || opened;
  return opened;
}

FileManager::Trashing GtkFileManager::moveToTrash(const std::string& path) {
  auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GlibError error;
  if (g_file_trash(file.get(), nullptr, error.out())) return {TrashResult::Trashed, ""};
  // GIO answers "not supported" where the item's file system has no trash it may use.
  TrashResult result = error.matches(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)
                           ? TrashResult::NoTrashHere
                           : TrashResult::Failed;
  return {result, error.message()};
}

}  // namespace tavrin::platform::gtk
