#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/file_manager.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/user_folders.h"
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
  FileManager& fileManager() override { return fileManager_; }
  UserFolders& userFolders() override { return userFolders_; }
  void configureWebContext(const WebContextOptions& options) override;
  std::unique_ptr<Window> createWindow(const WindowOptions& options) override;
  int run(ApplicationHandlers handlers) override;
  void quit() override;

 private:
  static void onStartup(GApplication*, gpointer);
  static void onActivate(GApplication*, gpointer);
  static void onInitializeExtensions(WebKitWebContext*, gpointer);
  bool hasVisibleWindow() const;

  GtkMainQueue mainQueue_;
  GtkFileManager fileManager_;
  GtkUserFolders userFolders_;
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  WebContextOptions contextOptions_;
  ApplicationHandlers handlers_;
  bool launched_ = false;
};

}  // namespace tavrin::platform::gtk
