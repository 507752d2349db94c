#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "bridge/exposure_of.h"
#include "bridge/main_web_view_delegate.h"
#include "bridge/opaque_object.h"
#include "platform/file_panel.h"
#include "platform/geometry.h"
#include "window/drops.h"
#include "window/file_operations.h"
#include "window/menu_binding.h"
#include "window/panels.h"
#include "window/plugin_tasks.h"
#include "window/recent_documents.h"
#include "window/screen_capture.h"
#include "window/stored_data.h"

struct tavrin_delegate;

namespace tavrin::window {

// The window object: the bridge object that the page reaches as `window`, one per web view,
// made at the web view's first installation and kept across reloads. It is also the receiver
// of the files dropped on its web view. It holds one object per area of work (panels, drops,
// recent documents, ...), each with its own state; one file per area (window_panels.cpp, ...)
// forwards the area's operations to it and adds them to the class's one exposure table
// (window_exposure.cpp). Geometry and the fields of the core stay with the class. Main thread.
class Window final : public bridge::BridgeObject, public bridge::MainWebViewDelegate {
 public:
  // The launch records in the preference store: whole seconds since 1970.
  static constexpr const char* kFirstLaunchTime = "sys_firstLaunchTime";
  static constexpr const char* kLastLaunchTime = "sys_lastLaunchTime";
  static constexpr const char* kLastUseTime = "sys_lastUseTime";
  static constexpr const char* kDefaultDragDropCallback = Drops::kDefaultCallback;

  // initWithWebView: — sets the fields' start values, becomes the web view's drop receiver,
  // asks for the recent documents once, lists the installed fonts and writes the launch
  // records.
  explicit Window(const bridge::BridgeObjectContext& context);
  // dealloc — writes sys_lastUseTime and lets go of the relay.
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const bridge::BridgeClass& bridgeClass() const override;

  // Launch records. Failures are ignored: the object works without them.
  void launchSaveBaseInfo();
  void closeSaveBaseInfo();

  // dragDropViewFileList:withView: — the web view's drop hand-over (window_drops.cpp): the
  // accepted items go to the page's drop callback, and an alert tells the user when none was.
  bool dragDropViewFileList(const std::vector<std::string>& items,
                            platform::WebView& view) override;

  // Files the application was asked to open (given at launch or to a later launch), described
  // as a drop hands them to the page: the drop result, each record without parentDir and each
  // file granted to this page as a dropped one is. The drop settings do not apply. None when
  // no file passes (window_opened_files.cpp).
  std::optional<Json> handOverOpenedFiles(const std::vector<std::string>& paths);

  // Field accessors, each reading or replacing its field and nothing more. Object fields are
  // shown to the page as opaque native objects; script arrays do not cross the bridge as
  // arguments, so a list setter takes only none from script, which empties the list.
  std::shared_ptr<bridge::BridgeObject> windowController() const { return windowController_; }
  void setWindowController(std::shared_ptr<bridge::BridgeObject> controller);
  std::shared_ptr<bridge::BridgeObject> webView() const { return webViewHandle_; }
  void setWebView(std::shared_ptr<bridge::BridgeObject> webView);
  std::shared_ptr<bridge::BridgeObject> services_libCallbackObj() const { return libCallback_; }
  void setServices_libCallbackObj(std::shared_ptr<bridge::BridgeObject> relay);
  std::shared_ptr<bridge::BridgeObject> pluginBundlePath2BundelTaskDic() const;
  void setPluginBundlePath2BundelTaskDic(std::shared_ptr<bridge::BridgeObject> dictionary);
  std::string lastPluginBundlePath() const { return pluginTasks_.lastBundlePath(); }
  void setLastPluginBundlePath(std::string path);
  std::shared_ptr<bridge::BridgeObject> lastBundleTask() const { return pluginTasks_.lastBundle(); }
  void setLastBundleTask(std::shared_ptr<bridge::BridgeObject> bundle);
  std::vector<std::string> availableFonts() const { return availableFonts_; }
  void setAvailableFonts(const bridge::Argument& fonts);
  std::string availableFontsStrList() const { return availableFontsStrList_; }
  void setAvailableFontsStrList(std::string list);
  std::shared_ptr<bridge::BridgeObject> extendObjDic() const { return extendObjDic_; }
  void setExtendObjDic(std::shared_ptr<bridge::BridgeObject> dictionary);
  std::string dragDropJSCallback() const { return drops_.callback(); }
  void setDragDropJSCallback(std::string callback);
  std::vector<std::string> dragDropAllowFileTypes() const { return drops_.allowedTypes(); }
  void setDragDropAllowFileTypes(const bridge::Argument& types);
  bool allowDragDropDirectory() const { return drops_.allowsDirectories(); }
  void setAllowDragDropDirectory(bool allow);
  bool allowDragDropFile() const { return drops_.allowsFiles(); }
  void setAllowDragDropFile(bool allow);
  // The panel of the running or last openFile or saveFile, as an opaque object.
  std::shared_ptr<bridge::BridgeObject> curSaveOpenPanel() const;
  void setCurSaveOpenPanel(std::shared_ptr<bridge::BridgeObject> panel);
  std::optional<std::vector<std::string>> curSaveOpenTypes() const {
    return panels_.currentTypes();
  }
  // From script: none, or a JSON text of a list of texts.
  void setCurSaveOpenTypes(const bridge::Argument& types);

  // Geometry (window_geometry.cpp). These catch nothing: a failure reaches the calling script
  // as a script error. Numbers are in the bottom-left, y-up coordinates of geometry.h; an
  // absent key counts as 0. None of them calls a script callback.
  // open: — opens a new window showing `url`.
  void open(const bridge::Argument& argument);
  // move:, resize: — the object's own window: new origin (`x`, `y`), or new size (`width`,
  // `height`) with the bottom-left corner kept.
  void move(const bridge::Argument& argument);
  void resize(const bridge::Argument& argument);
  // setMinsize:, setMaxsize: — the frame sizes the user can drag the own window to.
  void setMinsize(const bridge::Argument& argument);
  void setMaxsize(const bridge::Argument& argument);
  // The application's main window, whichever window's page calls.
  void minimize();
  void toggleFullscreen();
  // Keeps the main window's frame as the restore frame, then gives it the screen's visible
  // frame.
  void maximize();
  // The main window's frame equals the screen's visible frame (zero frames without either).
  bool isMaximized();
  // Brings the main window back when it is minimised; otherwise gives it back the frame it had
  // before the last maximize.
  void restore();

  // File operations (window_file_operations.cpp). Each answers its script callback with
  // `success` and `error` or its results; findFile also returns the result's JSON text. The
  // six copy, move and remove operations forward to the shared ones with the process type
  // "file" or "dir", which script reaches under their default names with its own type.
  void copyFile(const bridge::Argument& argument);
  void copyDir(const bridge::Argument& argument);
  void moveFile(const bridge::Argument& argument);
  void moveDir(const bridge::Argument& argument);
  void removeFile(const bridge::Argument& argument);
  void removeDir(const bridge::Argument& argument);
  // __copyFileOrDir:withProcessType:, __moveFileOrDir:withProcessType:,
  // __removeFileOrDir:withProcessType:
  void copyFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);
  void moveFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);
  void removeFileOrDir(const bridge::Argument& argument, const bridge::Argument& processType);
  void createDir(const bridge::Argument& argument);
  std::string findFile(const bridge::Argument& argument);
  void getFileInfo(const bridge::Argument& argument);
  void revealInFinder(const bridge::Argument& argument);
  void preveiwFile(const bridge::Argument& argument);

  // Stored data (window_stored_data.cpp). Each answers its script callback with `success`
  // and `result` or `error`.
  // saveAppInfoToLocal: — writes `appInfo` (an object or an array) to `filePath` as an XML
  // property list, atomically.
  void saveAppInfoToLocal(const bridge::Argument& argument);
  // getAppInfoFromLocal: — reads the dictionary of the property list at `filePath`.
  void getAppInfoFromLocal(const bridge::Argument& argument);
  // setInfoToUserDefaults:, getInfoFromUserDefaults: — `value` under `key` in the shared
  // preference store, flushed to disk at once.
  void setInfoToUserDefaults(const bridge::Argument& argument);
  void getInfoFromUserDefaults(const bridge::Argument& argument);

  // Menus (window_menus.cpp). setMenuProperty: — hides or shows, renames or binds to a page
  // function the menu item `menuTag`, one change per call; answers `callback` with an empty
  // result.
  void setMenuProperty(const bridge::Argument& argument);

  // Screen capture (window_capture.cpp). capture: — the main display as a PNG file at
  // `filePath`; answers `success`, and `error` when it was not written.
  void capture(const bridge::Argument& argument);
  // openColorSelectDialog:, openFontSelectDialog: — take their argument and do nothing.
  void openColorSelectDialog(const bridge::Argument& argument);
  void openFontSelectDialog(const bridge::Argument& argument);

  // Open and save panels (window_panels.cpp). Each runs its panel modally and answers its
  // script callback once the panel has closed.
  void openFile(const bridge::Argument& argument);
  void saveFile(const bridge::Argument& argument);
  // comboBoxSelectionDidChange: — the format chooser's entry `index` (-1 for none) was picked:
  // the current panel then allows that entry's type only.
  void comboBoxSelectionDidChange(int index);

  // Recent documents (window_recent_documents.cpp). None calls a script callback.
  // addRecentDocument: — offers the path under `url` with the flag `mustWritable`.
  void addRecentDocument(const bridge::Argument& argument);
  // Removes this application's entries only: the desktop's list is shared.
  void clearAllRecentDocuments();
  std::uint64_t maxRecentDocumentCount();
  // _autoAddToRecentDocumentController:mustWritable: — adds `url` (a file URL) unless it is
  // listed or names nothing; with `mustWritable`, an item whose folder the user cannot write
  // is added only after the user confirms it in the access authorization panel.
  void autoAddToRecentDocumentController(const std::string& url, bool mustWritable);

  // Drop settings (window_drops.cpp); each changes its field only when its key is present.
  void set_DragDropAllowFile(const bridge::Argument& argument);
  void set_DragDropAllowDir(const bridge::Argument& argument);
  void set_DragDropAllowFileTypes(const bridge::Argument& argument);
  void set_DragDropCallback(const bridge::Argument& argument);

  // Tasks and plug-ins (window_tasks.cpp). Neither returns anything; with `useThread` false
  // they answer their callback with `success` true and run nothing, otherwise the task reports
  // through the relay.
  // execTask: — a task class of the plug-in bundle at `taskToolPath` below Contents.
  void execTask(const bridge::Argument& argument);
  // execBuildInTask: — a task class present in the program, by `className`.
  void execBuildInTask(const bridge::Argument& argument);

 private:
  using Exposure = bridge::ExposureOf<Window>;
  // Each area of work adds its operations to the exposure table.
  static void exposeCore(Exposure& exposure);
  static void exposeGeometry(Exposure& exposure);
  static void exposeFileOperations(Exposure& exposure);
  static void exposeStoredData(Exposure& exposure);
  static void exposeMenus(Exposure& exposure);
  static void exposeCapture(Exposure& exposure);
  static void exposePanels(Exposure& exposure);
  static void exposeRecentDocuments(Exposure& exposure);
  static void exposeDrops(Exposure& exposure);
  static void exposeTasks(Exposure& exposure);

  // The relay's delegate, none when the relay field holds no relay.
  const tavrin_delegate* taskDelegate() const;

  // Construction steps.
  void becomeDropReceiver();
  void listAvailableFonts();

  // The script form of dragDropViewFileList:withView:: none or one text (a dropped link).
  void dragDropViewFileListFromScript(const bridge::Argument& items, const bridge::Argument& view);

  // The script form of the format chooser's handler: script holds no combo box.
  void comboBoxSelectionDidChangeFromScript(const bridge::Argument& notification);

  // Offers a described item's URL to the recent documents, without the writable check.
  RecentDocumentOffer recentDocumentOffer();

  // The window that holds this object's web view, and the application's main window.
  platform::Window* ownWindow() const;
  platform::Window* mainWindow() const;

  bridge::BridgeObjectContext context_;
  FileOperations fileOperations_{context_};
  RecentDocuments recentDocuments_{context_};
  StoredData storedData_{context_};
  PluginTasks pluginTasks_{context_};
  ScreenCapture screenCapture_{context_};
  MenuBinding menuBinding_{context_};
  Panels panels_{context_, recentDocumentOffer()};
  Drops drops_{context_, recentDocumentOffer()};
  platform::Rect oldRestoreFrame_;
  std::shared_ptr<bridge::BridgeObject> windowController_;
  std::shared_ptr<bridge::BridgeObject> webViewHandle_;
  std::shared_ptr<bridge::BridgeObject> libCallback_;
  std::vector<std::string> availableFonts_;
  std::string availableFontsStrList_;
  std::shared_ptr<bridge::BridgeObject> extendObjDic_;
  // The objects last handed out for the plug-in dictionary and the current panel, handed out
  // again while they hold what the window holds.
  mutable std::shared_ptr<bridge::OpaqueObject> bundlesObject_;
  mutable std::shared_ptr<bridge::OpaqueObject> panelObject_;
};

}  // namespace tavrin::window
