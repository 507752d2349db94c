#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/gtk/web_sandbox.h"
#include "platform/gtk/web_view.h"
#include "platform/gtk/window.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
void onBusClosed(GDBusConnection*, gboolean, GError* error, gpointer) {
  log::system("the session bus went away (%s); the application goes on without it",
              error ? error->message : "closed");
}

// GLib ends the process with SIGTERM when the session bus connection closes, which the quit on
// SIGTERM then turns into a normal quit without a word. The application outlives its bus.
void outliveTheSessionBus(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (!bus) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_signal_connect(bus, "closed", G_CALLBACK(onBusClosed), nullptr);
}

// A file: argument is a path (the launching process has already made a relative one absolute);
// anything else is a link, kept as the text it was given as.
LaunchItem launchItemOf(GFile* file) {
  if (g_file_has_uri_scheme(file, "file")) {
    g_autofree char* path = g_file_get_path(file);
    if (path) return {LaunchItem::Kind::File, path};
  }
  g_autofree char* uri = g_file_get_uri(file);
  return {LaunchItem::Kind::Url, uri ? uri : ""};
}
}  // namespace

GtkPlatform::GtkPlatform(const std::string& applicationId, const std::string& applicationName)
    : dockTile_(applicationId),
      soundPlayer_(applicationId, applicationName),
      notifications_(applicationName) {
  // The program name and window class are the bundle's identifier, so that the desktop matches
  // the application's windows to its launcher (StartupWMClass of <identifier>.desktop).
  if (!applicationId.empty()) g_set_prgname(applicationId.c_str());
  const char* id =
      g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str() : nullptr;
  application_ =
      GObjectPtr<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS));
  if (!applicationName.empty()) g_set_application_name(applicationName.c_str());
  g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  applicationControl_ = std::make_unique<GtkApplicationControl>(application_.get());
  sessionEnd_ = std::make_unique<SessionEnd>(application_.get());
}

GtkPlatform::~GtkPlatform() {
  g_signal_handlers_disconnect_by_data(application_.get(), this);
  if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

void GtkPlatform::configureWebContext(const WebContextOptions& options) {
  contextOptions_ = options;
  // Without a data folder of its own the application keeps WebKit's default folders.
  std::filesystem::path data = options.dataDirectory.empty()
                                   ? std::filesystem::path(g_get_user_data_dir()) / "tavrin"
                                   : std::filesystem::path(options.dataDirectory);
  std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / data.filename()).string();
  GObjectPtr<WebKitWebsiteDataManager> manager =
      GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
          "local-storage-directory", (data / "LocalStorage").c_str(), nullptr));
  context_ = GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr)));
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context_.get());
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  keepCookiesIn(cookies, data / "cookies.sqlite");
  g_signal_connect(context_.get(), "initialize-web-extensions", G_CALLBACK(onInitializeExtensions),
                   this);
  if (options.sandboxed) enableWebSandbox(context_.get(), sandboxProbe_, options.sandboxFolders);

  settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = settings_.get();
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_auto_load_images(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  // getUserMedia exists; every request for a device still goes to the delegate.
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

// Cookies that have an expiry outlive the process in an SQLite store beside local storage.
// Sessions live in it, so the store is made the owner's alone before WebKit opens it; SQLite
// gives its journal the same mode.
void GtkPlatform::keepCookiesIn(WebKitCookieManager* cookies, const std::filesystem::path& file) {
  if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0) {
    log::warning("Cookies are kept for this run only: cannot create %s: %s",
                 file.parent_path().c_str(), g_strerror(errno));
    return;
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

void GtkPlatform::onInitializeExtensions(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  const WebContextOptions& options = self->contextOptions_;
  if (options.extensionDirectory.empty()) return;
  webkit_web_context_set_web_extensions_directory(context, options.extensionDirectory.c_str());
  // Each process gets start-up data of its own where the application makes it per process.
  std::string startupData =
      options.extensionDataForProcess ? options.extensionDataForProcess() : options.extensionData;
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new_string(startupData.c_str()));
}

std::unique_ptr<Window> GtkPlatform::createWindow(const WindowOptions& options) {
  if (!context_) configureWebContext({});
  auto* openedBy = dynamic_cast<const GtkWebView*>(options.openedBy);
  auto webView = std::make_shared<GtkWebView>(context_.get(), settings_.get(),
                                              openedBy ? openedBy->view() : nullptr);
  return std::make_unique<GtkWindowImpl>(application_.get(), options, std::move(webView));
}

void GtkPlatform::takeLaunchItems(std::vector<std::string> arguments) {
  arguments_ = {g_get_prgname() ? g_get_prgname() : "tavrin"};
  for (std::string& argument : arguments) arguments_.push_back(std::move(argument));
  GApplication* application = G_APPLICATION(application_.get());
  g_application_set_flags(application, GApplicationFlags(g_application_get_flags(application) |
                                                         G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(application, "open", G_CALLBACK(onOpen), this);
}

int GtkPlatform::run(ApplicationHandlers handlers) {
  handlers_ = std::move(handlers);
  std::vector<char*> argv;
  for (std::string& argument : arguments_) argv.push_back(argument.data());
  argv.push_back(nullptr);
  sessionEnd_->setHandler(handlers_.sessionEnding);
  // SIGTERM and SIGINT quit as the Quit item does, so the teardown still writes what it keeps.
  guint terminate = g_unix_signal_add(SIGTERM, onTerminateSignal, this);
  guint interrupt = g_unix_signal_add(SIGINT, onInterruptSignal, this);
  int status =
      g_application_run(G_APPLICATION(application_.get()), static_cast<int>(argv.size() - 1),
                        arguments_.empty() ? nullptr : argv.data());
  g_source_remove(terminate);
  g_source_remove(interrupt);
  return status;
}

gboolean GtkPlatform::onTerminateSignal(gpointer data) {
  log::system("quitting on SIGTERM");
  static_cast<GtkPlatform*>(data)->quit();
  return G_SOURCE_CONTINUE;
}

gboolean GtkPlatform::onInterruptSignal(gpointer data) {
  log::system("quitting on SIGINT");
  static_cast<GtkPlatform*>(data)->quit();
  return G_SOURCE_CONTINUE;
}

void GtkPlatform::quit() { g_application_quit(G_APPLICATION(application_.get())); }

bool GtkPlatform::hasVisibleWindow() const {
  for (GList* each = gtk_application_get_windows(application_.get()); each; each = each->next)
    if (GtkWindowImpl::isOnScreen(GTK_WINDOW(each->data))) return true;
  return false;
}

void GtkPlatform::onStartup(GApplication* application, gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  // Hidden windows keep the application alive: it ends only when asked to quit.
  g_application_hold(application);
  outliveTheSessionBus(application);
  // GTK's start-up derives the class from the program name, capitalised; set it afterwards.
  if (const char* name = g_get_prgname()) gdk_set_program_class(name);
  if (!self->iconFile_.empty()) {
    g_autoptr(GError) error = nullptr;
    if (!gtk_window_set_default_icon_from_file(self->iconFile_.c_str(), &error))
      g_warning("cannot use the icon %s: %s", self->iconFile_.c_str(), error->message);
  }
  if (self->handlers_.willFinishLaunching) self->handlers_.willFinishLaunching();
}

void GtkPlatform::onActivate(GApplication*, gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  if (!self->launched_) {
    self->launched_ = true;
    if (self->handlers_.didFinishLaunching) self->handlers_.didFinishLaunching();
    return;
  }
  if (self->handlers_.reopen) self->handlers_.reopen(self->hasVisibleWindow());
}

}  // namespace tavrin::platform::gtk

namespace tavrin::platform::gtk {

// The first launch with items opens instead of activating; a later one brings the application
// back as a launch without items would, then hands them over.
void GtkPlatform::onOpen(GApplication* application, GFile** files, gint count, gchar*,
                         gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  std::vector<LaunchItem> items;
  for (gint at = 0; at < count; ++at) items.push_back(launchItemOf(files[at]));
  onActivate(application, data);
  if (self->handlers_.open) self->handlers_.open(std::move(items));
}

}  // namespace tavrin::platform::gtk
