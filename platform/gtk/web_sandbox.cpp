#include "platform/gtk/web_sandbox.h"

#include <unistd.h>

#include <optional>

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// WebKit starts its web processes through this bubblewrap, the path it was built with.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// The first line of what the probe wrote, without bubblewrap's own name in front.
std::string firstLine(const gchar* text) {
  std::string line = text ? text : "";
  line = line.substr(0, line.find('\n'));
  if (line.rfind("bwrap: ", 0) == 0) line.erase(0, 7);
  return line.empty() ? "it failed without a message" : line;
}

// WebKit names the runtime folder to the sandbox as a Unicode text; a name that is not UTF-8
// becomes empty on the way and the web process never starts.
std::optional<std::string> unnameableFolder() {
  const char* runtime = g_get_user_runtime_dir();
  if (runtime && !g_utf8_validate(runtime, -1, nullptr))
    return std::string("the name of the runtime folder ") + runtime + " is not UTF-8";
  return std::nullopt;
}

// Why bubblewrap cannot make the namespaces and mounts of the web processes' sandbox here (no
// binary, no user namespaces, /proc not mountable), or none when it can.
std::optional<std::string> bubblewrapFailure() {
  const std::string bubblewrap = kBubblewrap;
  if (::access(bubblewrap.c_str(), X_OK) != 0) return bubblewrap + " is missing";
  // The namespaces and mounts WebKit asks for; without them its web process never starts.
  const gchar* argv[] = {bubblewrap.c_str(),
                         "--die-with-parent",
                         "--unshare-pid",
                         "--unshare-uts",
                         "--unshare-ipc",
                         "--unshare-net",
                         "--ro-bind",
                         "/",
                         "/",
                         "--proc",
                         "/proc",
                         "--dev",
                         "/dev",
                         "--",
                         "true",
                         nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GlibError error;
  gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                              nullptr, nullptr, &errors, &status, error.out());
  std::optional<std::string> failure;
  if (!ran)
    failure = error.message();
  else if (!g_spawn_check_wait_status(status, nullptr))
    failure = firstLine(errors);
  g_free(errors);
  return failure;
}
}  // namespace

void enableWebSandbox(WebKitWebContext* context, const std::vector<SandboxFolder>& folders) {
  std::optional<std::string> failure = unnameableFolder();
  if (!failure) failure = bubblewrapFailure();
  if (failure) {
    log::system("web sandbox: cannot start here (%s); web pages run unsandboxed", failure->c_str());
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // WebKit refuses folders that do not exist yet.
  for (const SandboxFolder& folder : folders)
    if (g_file_test(folder.path.c_str(), G_FILE_TEST_IS_DIR))
      webkit_web_context_add_path_to_sandbox(context, folder.path.c_str(), folder.readOnly);
}

}  // namespace tavrin::platform::gtk
