#include "platform/gtk/file_manager.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager answers at once; one that has to be started by the bus may take a while.
constexpr int kShowItemsTimeoutMs = 10000;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string fileUri(const std::string& path) {
  GError* raw = nullptr;
  GText uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  ErrorPtr error(raw);
  if (!uri.get()) log::system("no URI for %s: %s", path.c_str(), error->message);
  return uri.str();
}

// Lets the launched program take the focus and show its start-up feedback on this display.
GObjectPtr<GAppLaunchContext> launchContext() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  return GObjectPtr<GAppLaunchContext>::adopt(
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

std::string containingFolder(const std::string& path) {
  std::filesystem::path item(path);
  while (item.has_relative_path() && !item.has_filename()) item = item.parent_path();
  return item.parent_path().string();
}

void openFinished(GObject*, GAsyncResult* result, gpointer data) {
  GText uri(static_cast<gchar*>(data));
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &raw)) {
    ErrorPtr error(raw);
    log::system("cannot open %s: %s", uri.get(), error->message);
  }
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
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  ErrorPtr busError(raw);
  if (!bus) return false;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  raw = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName,
                                  "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &raw);
  ErrorPtr callError(raw);
  if (!reply) {
    log::system("the file manager did not show the items: %s", callError->message);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool GtkFileManager::openContainingFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const auto& path : paths) {
    std::string folder = containingFolder(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  GObjectPtr<GAppLaunchContext> context = launchContext();
  bool opened = false;
  for (const auto& folder : folders) {
    std::string uri = fileUri(folder);
    if (uri.empty()) continue;
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &raw)) {
      opened = true;
    } else {
      ErrorPtr error(raw);
      log::system("cannot open the folder %s: %s", folder.c_str(), error->message);
    }
  }
  return opened;
}

void GtkFileManager::openFile(const std::string& path) {
  std::string uri = fileUri(path);
  if (uri.empty()) return;
  GObjectPtr<GAppLaunchContext> context = launchContext();
  g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, openFinished,
                                          g_strdup(uri.c_str()));
}

}  // namespace tavrin::platform::gtk
