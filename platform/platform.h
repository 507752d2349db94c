#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/alert.h"
#include "platform/application_control.h"
#include "platform/dock_tile.h"
#include "platform/file_manager.h"
#include "platform/file_panel.h"
#include "platform/fonts.h"
#include "platform/main_queue.h"
#include "platform/main_screen.h"
#include "platform/notifications.h"
#include "platform/pasteboard.h"
#include "platform/power_events.h"
#include "platform/recent_documents.h"
#include "platform/screen_capture.h"
#include "platform/sound_player.h"
#include "platform/status_icon.h"
#include "platform/user_folders.h"
#include "platform/window.h"
#include "platform/workspace.h"

namespace tavrin::platform {

// A folder a sandboxed web process may see, at the same path as outside.
struct SandboxFolder {
  std::string path;
  bool readOnly = true;
};

// Set once, before the first window: what every web view of the application shares.
struct WebContextOptions {
  // Local storage and the other website data live below this folder.
  std::string dataDirectory;
  // Folder of the web-process extension, and the text handed to it at start-up.
  std::string extensionDirectory;
  std::string extensionData;
  // When set, called for each web process as it starts, in place of extensionData: the text
  // handed to that process alone.
  std::function<std::string()> extensionDataForProcess;
  // Web processes run in a sandbox where the system lets one start; they see the system's
  // libraries and these folders, and no other file of the user.
  bool sandboxed = false;
  std::vector<SandboxFolder> sandboxFolders;
};

// A file or a link handed to the application at launch or to a later launch of it: a file's
// path as the system names it (bytes, not necessarily UTF-8), or a URL's text.
struct LaunchItem {
  enum class Kind { File, Url };
  Kind kind = Kind::File;
  std::string text;
  bool operator==(const LaunchItem&) const = default;
};

struct ApplicationHandlers {
  std::function<void()> willFinishLaunching;
  std::function<void()> didFinishLaunching;
  // The user activated the running application again; the argument tells whether a window is
  // visible.
  std::function<void(bool hasVisibleWindows)> reopen;
  // Files and links given at launch (after didFinishLaunching) or to a later launch, which
  // ends once it has handed them over. Only where the backend was told to take them.
  std::function<void(std::vector<LaunchItem> items)> open;
  // The desktop session is about to end. The application answers through `mayEnd`, later and
  // on the main thread: true when it has quit or is quitting, false to ask the desktop to keep
  // the session, since the user chose to stay with a page.
  std::function<void(std::function<void(bool mayEnd)> mayEnd)> sessionEnding;
};

// A backend: the real one over GTK and WebKitGTK, or the headless one for tests of the logic.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual MainQueue& mainQueue() = 0;
  virtual AlertService& alerts() = 0;
  virtual FileManager& fileManager() = 0;
  virtual UserFolders& userFolders() = 0;
  virtual void configureWebContext(const WebContextOptions& options) = 0;
  virtual std::unique_ptr<Window> createWindow(const WindowOptions& options) = 0;
  virtual Fonts& fonts() = 0;
  virtual RecentDocuments& recentDocuments() = 0;
  virtual MainScreen& mainScreen() = 0;
  virtual FilePanels& filePanels() = 0;

  // Runs the application's event loop until quit(); calls the handlers as the launch proceeds.
  virtual int run(ApplicationHandlers handlers) = 0;
  virtual void quit() = 0;

  virtual ApplicationControl& applicationControl() = 0;
  virtual Workspace& workspace() = 0;
  virtual PowerEvents& powerEvents() = 0;
  virtual DockTile& dockTile() = 0;
  virtual SoundPlayer& soundPlayer() = 0;
  virtual Pasteboard& pasteboard() = 0;
  virtual Notifications& notifications() = 0;
  virtual ScreenCapture& screenCapture() = 0;
  virtual StatusIcons& statusIcons() = 0;
};

}  // namespace tavrin::platform
