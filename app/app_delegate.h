#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "app/application_windows.h"
#include "app/frame_autosave.h"
#include "app/main_menu.h"
#include "app/opened_items.h"
#include "app/quit_request.h"
#include "app/status_item.h"
#include "app/window_controller.h"
#include "bridge/bridge_object_table.h"
#include "bridge/bridge_pages.h"
#include "bridge/bridge_server.h"
#include "bridge/menu_services.h"
#include "bridge/shell_context.h"
#include "platform/background_queue.h"
#include "platform/bundle.h"
#include "platform/json.h"
#include "platform/menu.h"
#include "platform/platform.h"
#include "platform/preference_store.h"
#include "server/http_server.h"

namespace tavrin::app {

// Turns the platform's start of the application into the shell's start, and owns what lives as
// long as the application: the main window controller, the menus and the shared services.
class AppDelegate final : public bridge::MenuServices {
 public:
  AppDelegate(platform::Platform& platform, platform::Bundle bundle);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Hands the delegate's launch steps to the platform and runs the event loop.
  int run();

  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  bool applicationShouldHandleReopen(bool hasVisibleWindows);
  void openMainWindow();
  void setMenuItemShow();
  // The user's quit (the Quit item, Ctrl+Q, the session ending): every page is asked first,
  // and the application quits only when none of them stays. `outcome`, when given, hears
  // whether it quits. A request made while one is asking shares its outcome.
  void requestQuit(QuitRequest::Outcome outcome = {});

  // The configuration: public/project.json, else public/package.json; read afresh each time.
  // A file that cannot be parsed answers none and is logged once, with the parser's position.
  std::optional<Json> getMainconfigDic() const;

  // The first item with `tag` among the direct items of the menu bar, the File menu and the
  // application menu.
  platform::MenuItem* getMenuItemByTag(long long tag) const override;

  // The handler name registered for `text`; the same text always gives the same name.
  std::string createNewSeletor(const std::string& text) const override { return text; }
  // Adds a named operation; false, changing nothing, when the delegate has one of that name:
  // one of its own operations (openMainWindow:, ...) or an earlier addition.
  bool addNewClassMethod(const std::string& name, NamedHandler body,
                         const std::string& argsFormat) override;
  // The body that the delegate performs for `name`: an addition or an own operation that a
  // menu item can send; none for other names.
  const NamedHandler* namedHandler(const std::string& name) const;
  // Performs the operation `name` for a chosen menu item; false when there is none.
  bool performNamedOperation(const std::string& name, platform::MenuItem* sender);

  const bridge::BridgeObjectContext* mainWebViewContext() const override;
  std::string description() const override;

  WindowController* windowController() const { return windowController_.get(); }
  server::HttpServer* httpServer() const { return httpServer_.get(); }
  AppContext& context() { return context_; }
  ApplicationWindows& windows() { return windows_; }
  const platform::Bundle& bundle() const { return bundle_; }
  platform::PreferenceStore& preferences() { return preferences_; }

  // The bridge objects of every window's script root object: the application's table unless
  // another is set before run().
  const std::shared_ptr<const bridge::BridgeObjectTable>& bridgeObjects() const {
    return bridgeObjects_;
  }
  void setBridgeObjects(std::shared_ptr<const bridge::BridgeObjectTable> table) {
    bridgeObjects_ = std::move(table);
  }
  bridge::BridgePages& bridgePages() { return bridgePages_; }

 private:
  void launchConfigured(const std::optional<Json>& config);
  // project.json, or package.json when it does not exist.
  std::filesystem::path configurationPath() const;
  // Misspelt keys and values of a kind the shell cannot read, one warning line each.
  void reportConfigurationMistakes(const Json& config) const;
  static void reportLaunchStepFailure(const std::string& key, const char* failure,
                                      const Json* extendedSettings);
  // The start URL: the local server's when the settings enable it, else none.
  std::string startPageServerUrl(const Json* extendedSettings);
  void showMainWindow(const Json* extendedSettings, const std::string& serverUrl);
  // Before the first window: opens the bridge socket and gives the web context its data
  // folder, the extension folder and the extension's start-up data. Done once.
  void configureWebContext(const Json* extendedSettings, const std::string& serverUrl);
  // Before the launch tasks: configures the web context where the start page needs no local
  // server.
  void prepareWebContent(const std::optional<Json>& config);
  // Starts the local HTTP server on the public folder; the start URL on its port.
  std::string startHttpServer();
  void readWebFeatures(const Json* extendedSettings);
  void applyWindowSizes(const Json& extendedSettings);
  void applyMenuLists(const Json& extendedSettings);
  // The status icon of AppExInfo.statusItem, when there is one; a setting of the wrong shape is
  // logged and shows none, and changes nothing else of the launch.
  void showStatusItem(const Json* extendedSettings);

  platform::Platform& platform_;
  platform::Bundle bundle_;
  platform::PreferenceStore preferences_;
  platform::BackgroundQueue eventQueue_;
  platform::MenuModel menus_;
  MainMenu mainMenu_;
  FrameAutosave autosave_;
  bridge::ShellContext shell_;
  AppContext context_;
  std::shared_ptr<const bridge::BridgeObjectTable> bridgeObjects_;
  bridge::BridgePages bridgePages_;
  std::unique_ptr<bridge::BridgeServer> bridgeServer_;
  mutable bool configurationFailureLogged_ = false;
  bool webContextConfigured_ = false;
  // Files and links given at launch, for the main window's page; only where the bundle
  // declares what the application opens.
  OpenedItems openedItems_;
  // Windows opened for pages; they live until the application ends.
  ApplicationWindows windows_;
  std::unique_ptr<WindowController> windowController_;
  // Set only when the configuration enables it; serves until the application ends.
  std::unique_ptr<server::HttpServer> httpServer_;
  // Set only when the configuration asks for it; activating it brings the main window back.
  std::unique_ptr<StatusItem> statusItem_;
  // The pages a quit asks: the main window's, shown or not, then those of the further windows
  // on the screen.
  std::vector<std::weak_ptr<platform::WebView>> openPages() const;

  // The quit now asking the pages, and who waits for its outcome.
  std::weak_ptr<QuitRequest> quitRequest_;
  std::vector<QuitRequest::Outcome> quitOutcomes_;
  // The delegate's operations by name: its own ones that a menu item may send, and those added
  // at run time.
  std::map<std::string, NamedHandler> namedHandlers_;
};

}  // namespace tavrin::app
