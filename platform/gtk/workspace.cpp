/*
 * Opens URIs and files with the desktop's default handler, and starts applications given by
 * desktop id, name or path. A file is first turned into a URI and then takes the same route as any
 * other URI. For an application, the form of the text picks the lookup, which yields an
 * application or an empty pointer, and one launch step follows. Failures are logged as warnings
 * and answered with false, save for an empty application name, which is refused without a log.
 */
#include "platform/gtk/workspace.h"

#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <system_error>

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
bool endsWith(const std::string& text, std::string_view tail) {
  // The size check must come first: for "vi" and ".desktop" the subtraction 2 - 8 would wrap round
  // to a huge position.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string folded(const char* text) {
  // An application may have no executable to name, and g_utf8_casefold does not take null.
  if (!text) return "";
  GText fold(g_utf8_casefold(text, -1));
  return fold.str();
}

// An Exec line that runs exactly this file: quoted for the shell-like parser, with "%"
// doubled so that no part of the name reads as a field code.
std::string commandLineFor(const std::filesystem::path& path) {
  // Quoting goes first and leaves "%" alone, so the name "50% off" ends up as '50%% off', quotes
  // included.
  GText quoted(g_shell_quote(path.c_str()));
  std::string line;
  for (const char* c = quoted.get(); *c; ++c)
    line += *c == '%' ? std::string("%%") : std::string(1, *c);
  return line;
}
}  // namespace

GObjectPtr<GAppLaunchContext> GtkWorkspace::launchContext() {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display there is no context to give, and GIO launches without one.
  if (!display) return {};
  return GObjectPtr<GAppLaunchContext>::adopt(
      G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
}

bool GtkWorkspace::openUri(const std::string& uri) {
  GlibError error;
  auto context = launchContext();
  if (g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.out())) return true;
  log::warning("Cannot open %s: %s", uri.c_str(), error.message().c_str());
  return false;
}

bool GtkWorkspace::openFile(const std::filesystem::path& path) {
  GObjectPtr<GFile> file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
  GText uri(g_file_get_uri(file.get()));
  return openUri(uri.str());
}

GObjectPtr<GAppInfo> GtkWorkspace::applicationWithId(const std::string& name) {
  // "editor" and "editor.desktop" both lead to the id "editor.desktop".
  std::string id = endsWith(name, ".desktop") ? name : name + ".desktop";
  return GObjectPtr<GAppInfo>::adopt(G_APP_INFO(g_desktop_app_info_new(id.c_str())));
}

// The first installed application shown to users whose name, or whose program's file name,
// is `name`, ignoring case.
GObjectPtr<GAppInfo> GtkWorkspace::applicationNamed(const std::string& name) {
  std::string wanted = folded(name.c_str());
  GList* all = g_app_info_get_all();
  GAppInfo* found = nullptr;
  for (GList* each = all; each && !found; each = each->next) {
    auto* info = G_APP_INFO(each->data);
    if (!g_app_info_should_show(info)) continue;
    const char* executable = g_app_info_get_executable(info);
    // Only the last part of the program's path counts, so "/usr/bin/editor" is found as "editor".
    // Without an executable this folds to an empty string, which launchApplication() keeps from
    // matching by refusing an empty name.
    GText program(executable ? g_path_get_basename(executable) : nullptr);
    if (folded(g_app_info_get_name(info)) == wanted ||
        folded(g_app_info_get_display_name(info)) == wanted || folded(program.get()) == wanted)
      found = G_APP_INFO(g_object_ref(info));
  }
  // This drops the list's reference to every entry; the one found lives on through the reference
  // taken in the loop.
  g_list_free_full(all, g_object_unref);
  return GObjectPtr<GAppInfo>::adopt(found);
}

GObjectPtr<GAppInfo> GtkWorkspace::applicationAtPath(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code form answers false for a path that cannot be examined instead of throwing.
  if (!std::filesystem::is_regular_file(path, error)) return {};
  if (path.extension() == ".desktop")
    return GObjectPtr<GAppInfo>::adopt(
        G_APP_INFO(g_desktop_app_info_new_from_filename(path.c_str())));
  if (::access(path.c_str(), X_OK) != 0) return {};
  GlibError failure;
  std::string name = path.filename().string();
  return GObjectPtr<GAppInfo>::adopt(g_app_info_create_from_commandline(
      commandLineFor(path).c_str(), name.c_str(), G_APP_INFO_CREATE_NONE, failure.out()));
}

bool GtkWorkspace::launchApplication(const std::string& nameOrPath) {
  if (nameOrPath.empty()) return false;
  GObjectPtr<GAppInfo> application;
  // A desktop id or name never holds a "/"; a text that does is a path.
  if (nameOrPath.find('/') == std::string::npos) {
    // The id is tried before the name, so an installed id wins over another application displayed
    // under the same text.
    application = applicationWithId(nameOrPath);
    if (!application) application = applicationNamed(nameOrPath);
  } else {
    application = applicationAtPath(nameOrPath);
  }
  if (!application) {
    log::warning("Cannot launch %s: no such application", nameOrPath.c_str());
    return false;
  }
  GlibError error;
  auto context = launchContext();
  if (g_app_info_launch(application.get(), nullptr, context.get(), error.out())) return true;
  log::warning("Cannot launch %s: %s", nameOrPath.c_str(), error.message().c_str());
  return false;
}

}  // namespace tavrin::platform::gtk
