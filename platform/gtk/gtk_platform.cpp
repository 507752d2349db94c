#include "platform/gtk/gtk_platform.h"

#include <filesystem>

#include "platform/gtk/web_view.h"
#include "platform/gtk/window.h"

namespace tavrin::platform::gtk {

GtkPlatform::GtkPlatform(const std::string& applicationId, const std::string& applicationName)
    : dockTile_(applicationId), soundPlayer_(applicationId, applicationName) {
  const char* id =
      g_application_id_is_valid(applicationId.c_str()) ? applicationId.c_str() : nullptr;
  application_ =
      GObjectPtr<GtkApplication>::adopt(gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS));
  if (!applicationName.empty()) g_set_application_name(applicationName.c_str());
  g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  applicationControl_ = std::make_unique<GtkApplicationControl>(application_.get());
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
  webkit_cookie_manager_set_accept_policy(webkit_web_context_get_cookie_manager(context_.get()),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  g_signal_connect(context_.get(), "initialize-web-extensions", G_CALLBACK(onInitializeExtensions),
                   this);

  settings_ = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  WebKitSettings* settings = settings_.get();
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_auto_load_images(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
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
  auto webView = std::make_shared<GtkWebView>(context_.get(), settings_.get());
  return std::make_unique<GtkWindowImpl>(application_.get(), options, std::move(webView));
}

int GtkPlatform::run(ApplicationHandlers handlers) {
  handlers_ = std::move(handlers);
  return g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
}

void GtkPlatform::quit() { g_application_quit(G_APPLICATION(application_.get())); }

bool GtkPlatform::hasVisibleWindow() const {
  for (GList* each = gtk_application_get_windows(application_.get()); each; each = each->next)
    if (gtk_widget_get_visible(GTK_WIDGET(each->data))) return true;
  return false;
}

void GtkPlatform::onStartup(GApplication* application, gpointer data) {
  auto* self = static_cast<GtkPlatform*>(data);
  // Hidden windows keep the application alive: it ends only when asked to quit.
  g_application_hold(application);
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
