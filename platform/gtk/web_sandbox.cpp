#include "platform/gtk/web_sandbox.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/gtk/glib_error.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// WebKit starts its web processes through this bubblewrap, the path it was built with.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";

// The first line of what the probe wrote, without bubblewrap's own name in front.
std::string firstLine(GBytes* text) {
  gsize size = 0;
  const char* data = text ? static_cast<const char*>(g_bytes_get_data(text, &size)) : nullptr;
  std::string line(data ? data : "", size);
  line = line.substr(0, line.find('\n'));
  if (line.rfind("bwrap: ", 0) == 0) line.erase(0, 7);
  return line.empty() ? "it failed without a message" : line;
}

// Whether a D-Bus address writes `path` with escapes: every byte but letters, digits and
// "-_/\.*" (a "+", a "," or a space among them).
bool escapedInBusAddresses(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    return !g_ascii_isalnum(c) && std::string_view("-_/\\.*").find(c) == std::string_view::npos;
  });
}

// Why WebKit cannot hand the sandbox the paths it needs, or none. It names the runtime folder to
// the sandbox as a Unicode text, so a name that is not UTF-8 becomes empty on the way. It binds
// the session bus into the sandbox by the path its address names, taken as written, so an
// escaped path (the session bus lives in the runtime folder) names no file. Either way the web
// process never starts.
std::optional<std::string> unhandablePaths() {
  const char* runtime = g_get_user_runtime_dir();
  if (runtime && !g_utf8_validate(runtime, -1, nullptr))
    return std::string("the name of the runtime folder ") + runtime + " is not UTF-8";
  if (runtime && escapedInBusAddresses(runtime))
    return std::string("the name of the runtime folder ") + runtime +
           " holds characters that D-Bus addresses escape";
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && std::string_view(address).find('%') != std::string_view::npos)
    return std::string("the session bus address ") + address + " holds an escaped path";
  return std::nullopt;
}
}  // namespace

SandboxProbe::SandboxProbe() {
  if (::access(kBubblewrap, X_OK) != 0) {
    launchFailure_ = std::string(kBubblewrap) + " is missing";
    return;
  }
  // The namespaces and mounts WebKit asks for; without them its web process never starts.
  const gchar* argv[] = {kBubblewrap,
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
  GlibError error;
  process_ = GObjectPtr<GSubprocess>::adopt(
      g_subprocess_newv(argv,
                        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                      G_SUBPROCESS_FLAGS_STDERR_PIPE),
                        error.out()));
  if (!process_) launchFailure_ = error.message();
}

const std::optional<std::string>& SandboxProbe::failure() {
  if (!failure_) failure_ = outcome();
  return *failure_;
}

std::optional<std::string> SandboxProbe::outcome() {
  if (!process_) return launchFailure_;
  GBytes* errors = nullptr;
  GlibError error;
  if (!g_subprocess_communicate(process_.get(), nullptr, nullptr, nullptr, &errors, error.out()))
    return error.message();
  std::optional<std::string> failure;
  if (!g_subprocess_get_successful(process_.get())) failure = firstLine(errors);
  if (errors) g_bytes_unref(errors);
  return failure;
}

void enableWebSandbox(WebKitWebContext* context, SandboxProbe& probe,
                      const std::vector<SandboxFolder>& folders) {
  std::optional<std::string> failure = unhandablePaths();
  if (!failure) failure = probe.failure();
  if (failure) {
    log::warning("web sandbox: cannot start here (%s); web pages run unsandboxed",
                 failure->c_str());
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // WebKit refuses folders that do not exist yet.
  for (const SandboxFolder& folder : folders)
    if (g_file_test(folder.path.c_str(), G_FILE_TEST_IS_DIR))
      webkit_web_context_add_path_to_sandbox(context, folder.path.c_str(), folder.readOnly);
}

}  // namespace tavrin::platform::gtk
