#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/alert_service.h"
#include "platform/gtk/application_control.h"
#include "platform/gtk/dock_tile.h"
#include "platform/gtk/file_manager.h"
#include "platform/gtk/file_panel.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_main_screen.h"
#include "platform/gtk/gtk_recent_documents.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/pango_fonts.h"
#include "platform/gtk/pasteboard.h"
#include "platform/gtk/power_events.h"
#include "platform/gtk/screen_capture.h"
#include "platform/gtk/session_end.h"
#include "platform/gtk/sound_player.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/user_folders.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/gtk/workspace.h"
#include "platform/platform.h"

namespace tavrin::platform::gtk {

// The real backend: a GtkApplication, one shared web context and one shared settings object.
class GtkPlatform final : public Platform {
 public:
  // `applicationId` makes a second launch reopen the running one; empty or invalid ids run
  // without that.
  GtkPlatform(const std::string& applicationId, const std::string& applicationName);
  ~GtkPlatform() override;

  MainQueue& mainQueue() override { return mainQueue_; }
  AlertService& alerts() override { return alerts_; }
  FileManager& fileManager() override { return fileManager_; }
  UserFolders& userFolders() override { return userFolders_; }
  void configureWebContext(const WebContextOptions& options) override;
  std::unique_ptr<Window> createWindow(const WindowOptions& options) override;
  Fonts& fonts() override { return fonts_; }
  RecentDocuments& recentDocuments() override { return recentDocuments_; }
  MainScreen& mainScreen() override { return mainScreen_; }
  FilePanels& filePanels() override { return filePanels_; }
  int run(ApplicationHandlers handlers) override;
  void quit() override;
  ApplicationControl& applicationControl() override { return *applicationControl_; }
  Workspace& workspace() override { return workspace_; }
  PowerEvents& powerEvents() override { return powerEvents_; }
  DockTile& dockTile() override { return dockTile_; }
  SoundPlayer& soundPlayer() override { return soundPlayer_; }
  Pasteboard& pasteboard() override { return pasteboard_; }
  Notifications& notifications() override { return notifications_; }
  ScreenCapture& screenCapture() override { return screenCapture_; }
  StatusIcons& statusIcons() override { return statusIcons_; }
  // Makes the application take files and links from its command line, and from the command
  // line of a later launch, which hands them to this one and ends: handed to
  // ApplicationHandlers::open. Without this call the command line is not read. Before run().
  void takeLaunchItems(std::vector<std::string> arguments);
  // The icon of every window, a PNG or SVG file; applied when the application starts.
  void setIconFile(std::string path) { iconFile_ = std::move(path); }

 private:
  static void onStartup(GApplication*, gpointer);
  static void onActivate(GApplication*, gpointer);
  static void onOpen(GApplication*, GFile** files, gint count, gchar* hint, gpointer);
  static void onInitializeExtensions(WebKitWebContext*, gpointer);
  static gboolean onTerminateSignal(gpointer);
  static gboolean onInterruptSignal(gpointer);
  static void keepCookiesIn(WebKitCookieManager* cookies, const std::filesystem::path& file);
  // Whether a window of the application is on the screen: shown and not minimised.
  bool hasVisibleWindow() const;

  // First, so that bubblewrap has answered by the time the web context is made.
  SandboxProbe sandboxProbe_;
  GtkMainQueue mainQueue_;
  GtkAlertService alerts_;
  PangoFonts fonts_;
  GtkRecentDocuments recentDocuments_;
  GtkMainScreen mainScreen_;
  GtkFilePanels filePanels_;
  GtkUserFolders userFolders_;
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  WebContextOptions contextOptions_;
  ApplicationHandlers handlers_;
  bool launched_ = false;
  std::unique_ptr<GtkApplicationControl> applicationControl_;
  std::unique_ptr<SessionEnd> sessionEnd_;
  GtkWorkspace workspace_;
  GtkFileManager fileManager_{workspace_};
  GtkPowerEvents powerEvents_;
  GtkDockTile dockTile_;
  GtkSoundPlayer soundPlayer_;
  GtkPasteboard pasteboard_;
  GtkNotifications notifications_;
  GtkScreenCapture screenCapture_;
  GtkStatusIcons statusIcons_;
  std::string iconFile_;
  // The program's name and the launch items, as g_application_run takes them; empty unless
  // takeLaunchItems was called.
  std::vector<std::string> arguments_;
};

}  // namespace tavrin::platform::gtk
