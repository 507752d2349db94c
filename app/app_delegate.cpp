#include "app/app_delegate.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/bridge_registry.h"
#include "app/configuration_check.h"
#include "app/launch_tasks.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "platform/json_parse.h"
#include "platform/log.h"
#include "platform/thread_name.h"
#include "server/my_http_connection.h"

namespace tavrin::app {

namespace {
using bridge::ConversionError;
using bridge::UtilTool;

// A configured [width, height] pair; anything else fails the launch step.
platform::Size readSizePair(const Json& value, const std::string& key) {
  if (!value.is_array()) throw ConversionError(key + " is not an array: " + value.dump());
  if (value.size() < 2)
    throw ConversionError(key + " holds fewer than two elements: " + value.dump());
  return platform::Size{bridge::readReal(value[0]), bridge::readReal(value[1])};
}

// Answers the object a JSON file holds; none when the file is missing, and the reason when it
// holds something else.
struct ConfigurationRead {
  std::optional<Json> value;
  std::optional<std::string> failure;
};

ConfigurationRead readConfigurationFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "cannot open it"};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string failure;
  Json parsed = parseJson(bytes.str(), &failure);
  if (parsed.is_discarded()) return {std::nullopt, failure};
  if (!parsed.is_object())
    return {std::nullopt, std::string("it holds a JSON ") + parsed.type_name() + ", not an object"};
  return {std::move(parsed), std::nullopt};
}

const Json& readList(const Json& value, const std::string& key) {
  if (!value.is_array()) throw ConversionError(key + " is not an array: " + value.dump());
  return value;
}

// The delegate's own operations, which no addition may take; those a menu item may send also
// get a body in the named table.
constexpr const char* kOwnOperations[] = {
    "applicationWillFinishLaunching:",
    "applicationDidFinishLaunching:",
    "applicationShouldHandleReopen:hasVisibleWindows:",
    "openMainWindow:",
    "setMenuItemShow",
    "getMainconfigDic",
    "getMenuItemByTag:",
    "createNewSeletor:",
    "addNewClassMethod:WithIMP:WithArgsFormat:",
    "windowController",
    "setWindowController:",
    "httpServer",
    "setHttpServer:",
    "mainMenu",
    "setMainMenu:",
    "fileMenu",
    "setFileMenu:",
    "appMenu",
    "setAppMenu:",
    "mainWindowMenuItem",
    "setMainWindowMenuItem:",
};

// A launch step's failure, with the configuration key whose reading failed.
class LaunchStepError : public std::runtime_error {
 public:
  LaunchStepError(std::string key, const std::string& what)
      : std::runtime_error(what), key(std::move(key)) {}
  std::string key;
};

// Reads the key's value through `read`; a failure names the key.
template <class Read>
auto readStep(const char* key, Read read) {
  try {
    return read();
  } catch (const LaunchStepError&) {
    throw;
  } catch (const std::exception& failure) {
    throw LaunchStepError(key, failure.what());
  }
}

// The extended settings the launch reads, in the order it applies them.
constexpr const char* kLaunchSteps[] = {"enableHttpServer", "autoOffset", "maxSize",
                                        "minSize",          "size",       "menuHideList",
                                        "menuTitleList"};

// "size and menuTitleList": the steps after `failed` that the settings hold and the launch
// therefore skipped.
std::string skippedSteps(const Json& extended, const std::string& failed) {
  std::vector<std::string> skipped;
  bool after = false;
  for (const char* step : kLaunchSteps) {
    if (after && UtilTool::member(extended, step)) skipped.push_back(step);
    after = after || failed == step;
  }
  std::string text;
  for (size_t at = 0; at < skipped.size(); ++at)
    text += (at == 0 ? "" : at + 1 == skipped.size() ? " and " : ", ") + skipped[at];
  return text;
}

bool isOwnOperation(const std::string& name) {
  for (const char* own : kOwnOperations)
    if (name == own) return true;
  return false;
}
}  // namespace

AppDelegate::AppDelegate(platform::Platform& platform, platform::Bundle bundle)
    : platform_(platform),
      bundle_(std::move(bundle)),
      preferences_(platform::PreferenceStore::defaultLocation(bundle_.identifier())),
      eventQueue_(platform::QueuePriority::High, 1),
      mainMenu_(buildMainMenu(menus_, bundle_.name().empty() ? "Tavrin" : bundle_.name())),
      autosave_(preferences_, platform.mainQueue()),
      shell_{platform_, bundle_, preferences_, eventQueue_},
      context_{shell_, menus_, autosave_, *this},
      bridgeObjects_(applicationBridgeObjects()),
      openedItems_(shell_, OpenableItems::of(bundle_.info())),
      windows_(context_) {
  shell_.windows = &windows_;
  shell_.menus = this;
  namedHandlers_.emplace("openMainWindow:", [](MenuServices& self, platform::MenuItem*) {
    static_cast<AppDelegate&>(self).openMainWindow();
  });
  namedHandlers_.emplace("setMenuItemShow", [](MenuServices& self, platform::MenuItem*) {
    static_cast<AppDelegate&>(self).setMenuItemShow();
  });
  menus_.setActionTarget([this](const std::string& action, platform::MenuItem& sender) {
    return performNamedOperation(action, &sender);
  });
  mainMenu_.mainWindowMenuItem->setAction("openMainWindow:");
  // The Quit item and its Ctrl+Q ask the pages first.
  if (platform::MenuItem* quit = getMenuItemByTag(menu_tag::kQuit))
    quit->setHandler([this](platform::MenuItem&) { requestQuit(); });
}

AppDelegate::~AppDelegate() {
  // The windows' bridge objects no longer reach the application's windows while those are
  // being destroyed. The main window goes first, so that it does not stay on screen while the
  // server stops.
  statusItem_.reset();
  shell_.windows = nullptr;
  shell_.menus = nullptr;
  menus_.setActionTarget(nullptr);
  windowController_.reset();
  httpServer_.reset();
}

int AppDelegate::run() {
  platform::ApplicationHandlers handlers;
  handlers.willFinishLaunching = [this] { applicationWillFinishLaunching(); };
  handlers.didFinishLaunching = [this] { applicationDidFinishLaunching(); };
  handlers.reopen = [this](bool hasVisibleWindows) {
    applicationShouldHandleReopen(hasVisibleWindows);
  };
  if (!openedItems_.openable().empty())
    handlers.open = [this](std::vector<platform::LaunchItem> items) {
      openedItems_.take(std::move(items));
    };
  handlers.sessionEnding = [this](std::function<void(bool)> mayEnd) {
    requestQuit(std::move(mayEnd));
  };
  return platform_.run(std::move(handlers));
}

std::filesystem::path AppDelegate::configurationPath() const {
  auto path = bundle_.publicPath() / "project.json";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) path = bundle_.publicPath() / "package.json";
  return path;
}

std::optional<Json> AppDelegate::getMainconfigDic() const {
  auto path = configurationPath();
  ConfigurationRead read = readConfigurationFile(path);
  if (read.failure && !configurationFailureLogged_) {
    configurationFailureLogged_ = true;
    log::warning("The configuration %s is not used: %s", path.c_str(), read.failure->c_str());
  }
  return std::move(read.value);
}

void AppDelegate::applicationWillFinishLaunching() {
  std::optional<Json> config = getMainconfigDic();
  prepareWebContent(config);
  LaunchTasks(std::move(config), bundle_, preferences_).process_tasks();
}

// Making the web context is the engine's longest start-up step on this thread, and it starts
// the network process, which then comes up while the launch tasks run and the window is made.
// The context hands each web process the documents that get the bridge, so it is made here only
// when those are known already: a start page from the local server waits for the server's port,
// and launch tasks, which may rewrite the configuration, run first as they always did.
void AppDelegate::prepareWebContent(const std::optional<Json>& config) {
  const Json* tasks = config ? UtilTool::member(*config, "Tasks") : nullptr;
  if (tasks && !(tasks->is_array() && tasks->empty())) return;
  const Json* extended = config ? UtilTool::member(*config, "AppExInfo") : nullptr;
  if (extended && extended->is_null()) extended = nullptr;
  bool serverEnabled = false;
  try {
    serverEnabled = extended && bridge::booleanOr(*extended, "enableHttpServer", false);
  } catch (const ConversionError&) {
    // The launch step reports it; the start page is then the file, as here.
  }
  if (!serverEnabled) configureWebContext(extended, std::string());
}

void AppDelegate::applicationDidFinishLaunching() {
  std::optional<Json> config = getMainconfigDic();
  if (config) reportConfigurationMistakes(*config);
  launchConfigured(config);
  platform::setCurrentThreadName("mainThread");
}

void AppDelegate::reportConfigurationMistakes(const Json& config) const {
  auto path = configurationPath();
  auto keys =
      path.filename() == "project.json" ? TopLevelKeys::OnlyTheShells : TopLevelKeys::Shared;
  for (const std::string& mistake : configurationMistakes(config, keys))
    log::warning("The configuration %s: %s", path.filename().c_str(), mistake.c_str());
}

// A failure ends the remaining steps, but the main window opens in any case: a failed start
// page step falls back to the start page file. Failures reach the system log as well as the
// leveled facility, which writes nowhere unless the local server attached its console.
void AppDelegate::launchConfigured(const std::optional<Json>& config) {
  const Json* extended = config ? UtilTool::member(*config, "AppExInfo") : nullptr;
  if (extended && extended->is_null()) extended = nullptr;
  std::optional<LaunchStepError> failure;
  std::string serverUrl;
  try {
    serverUrl = startPageServerUrl(extended);
  } catch (const LaunchStepError& caught) {
    failure = caught;
  }
  try {
    showMainWindow(extended, serverUrl);
    if (extended && !failure) {
      applyWindowSizes(*extended);
      applyMenuLists(*extended);
    }
  } catch (const LaunchStepError& caught) {
    if (!failure) failure = caught;
  } catch (const std::exception& caught) {
    if (!failure) failure = LaunchStepError("", caught.what());
  }
  showStatusItem(extended);
  if (!failure) return;
  log::leveled().error("{}", failure->what());
  log::leveled().flush();
  reportLaunchStepFailure(failure->key, failure->what(), extended);
}

// The window is open whatever failed: the line says which setting was not used and which
// were skipped after it.
void AppDelegate::reportLaunchStepFailure(const std::string& key, const char* failure,
                                          const Json* extended) {
  if (key.empty() || !extended) {
    log::warning("A launch step failed: %s", failure);
    return;
  }
  std::string skipped = skippedSteps(*extended, key);
  std::string rest = skipped.empty() ? "nothing else is skipped" : "skipped after it: " + skipped;
  if (key == "enableHttpServer") rest = "the start page is public/index.html; " + rest;
  log::warning("The configuration's AppExInfo.%s is not used (%s); the launch goes on, %s",
               key.c_str(), failure, rest.c_str());
}

std::string AppDelegate::startPageServerUrl(const Json* extended) {
  bool enabled = readStep("enableHttpServer", [&] {
    try {
      return extended && bridge::booleanOr(*extended, "enableHttpServer", false);
    } catch (const ConversionError& failure) {
      throw ConversionError(std::string("enableHttpServer: ") + failure.what());
    }
  });
  return enabled ? startHttpServer() : std::string();
}

void AppDelegate::showMainWindow(const Json* extended, const std::string& serverUrl) {
  readWebFeatures(extended);
  if (!webContextConfigured_) configureWebContext(extended, serverUrl);
  windowController_ = serverUrl.empty()
                          ? WindowController::initWithURL(context_, "public/index.html")
                          : WindowController::initWithSpecURL(context_, serverUrl);
  windowController_->appDelegate = this;
  if (!openedItems_.openable().empty()) openedItems_.attach(*windowController_);
  windowController_->showWindow();
  windowController_->window().setWillCloseHandler([this] { setMenuItemShow(); });
}

void AppDelegate::configureWebContext(const Json* extended, const std::string& serverUrl) {
  webContextConfigured_ = true;
  platform::WebContextOptions options;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path data = dataHome && *dataHome
                                   ? std::filesystem::path(dataHome)
                                   : std::filesystem::path(home ? home : "") / ".local" / "share";
  options.dataDirectory = (data / (bundle_.name().empty() ? "Tavrin" : bundle_.name())).string();
  // The documents that get the native bridge: the public folder's files, the local server's
  // origins (only once it listens on every address they name) and the origins the
  // configuration lists under bridgeOrigins.
  std::vector<std::string> origins;
  if (!serverUrl.empty() && httpServer_) origins = httpServer_->origins();
  if (const Json* listed = extended ? UtilTool::member(*extended, "bridgeOrigins") : nullptr;
      listed && listed->is_array())
    for (const Json& origin : *listed)
      if (origin.is_string()) origins.push_back(origin.get<std::string>());
  try {
    bridgeServer_ = std::make_unique<bridge::BridgeServer>(
        platform_.mainQueue(), bridgePages_, bridge::OriginPolicy(bundle_.publicPath(), origins));
    shell_.ownPages = &bridgeServer_->policy();
    options.extensionDirectory = (bundle_.executablesPath() / "webext").string();
    options.sandboxFolders.push_back({options.extensionDirectory, true});
    options.sandboxFolders.push_back({bridgeServer_->socketFolder().string(), true});
    // Each web process gets a token of its own.
    options.extensionDataForProcess = [server = bridgeServer_.get()] {
      return server->startup().toJson();
    };
  } catch (const std::exception& failure) {
    log::error("bridge: %s; pages run without the native bridge", failure.what());
  }
  // Pages load from the public folder; the sandbox shows them nothing else of the bundle.
  options.sandboxed = true;
  options.sandboxFolders.push_back({bundle_.publicPath().string(), true});
  platform_.configureWebContext(options);
}

// What the pages' web permission requests are answered, and whether file inputs follow the
// page's attributes; both additions an application asks for in its extended settings.
void AppDelegate::readWebFeatures(const Json* extended) {
  std::vector<std::string> mistakes;
  shell_.permissions = bridge::PagePermissions::fromExtendedSettings(extended, &mistakes);
  for (const std::string& mistake : mistakes) log::warning("%s", mistake.c_str());
  try {
    shell_.fileInputAttributes =
        extended && bridge::booleanOr(*extended, "fileInputAttributes", false);
  } catch (const ConversionError& failure) {
    log::warning("AppExInfo.fileInputAttributes is not used (%s)", failure.what());
  }
}

std::string AppDelegate::startHttpServer() {
  log::attachConsoleSink();
  httpServer_ = std::make_unique<server::HttpServer>();
  httpServer_->setConnectionClass<server::MyHTTPConnection>();
  httpServer_->setType("_http._tcp.");
  httpServer_->setName(bundle_.name());
  httpServer_->setDocumentRoot(bundle_.resourcesPath() / "public");
  log::leveled().trace("Setting document root: {}", httpServer_->documentRoot().string());
  if (std::optional<std::string> error = httpServer_->start()) {
    log::leveled().error("Error starting HTTP Server: {}", *error);
    log::leveled().flush();
  }
  char url[64];
  std::snprintf(url, sizeof url, "http://localhost:%hu/index.html", httpServer_->listeningPort());
  log::leveled().info("weburl = {}", url);
  return url;
}

void AppDelegate::applyWindowSizes(const Json& extended) {
  bool autoOffset =
      readStep("autoOffset", [&] { return bridge::booleanOr(extended, "autoOffset", false); });
  double widthOffset = autoOffset ? 16 : 0;
  double heightOffset = autoOffset ? 24 : 0;
  platform::Window& window = windowController_->window();
  auto withOffsets = [&](platform::Size size) {
    return platform::Size{size.width + widthOffset, size.height + heightOffset};
  };
  auto pair = [&](const char* key, const Json& value) {
    return withOffsets(readStep(key, [&] { return readSizePair(value, key); }));
  };
  if (const Json* maxSize = UtilTool::member(extended, "maxSize"))
    window.setMaxSize(pair("maxSize", *maxSize));
  if (const Json* minSize = UtilTool::member(extended, "minSize"))
    window.setMinSize(pair("minSize", *minSize));
  if (const Json* size = UtilTool::member(extended, "size")) {
    platform::Size wanted = pair("size", *size);
    platform::Rect frame = window.frame();
    window.setFrame(platform::Rect{frame.x, frame.y, wanted.width, wanted.height});
  }
}

void AppDelegate::applyMenuLists(const Json& extended) {
  if (const Json* hideList = UtilTool::member(extended, "menuHideList")) {
    readStep("menuHideList", [&] {
      for (const Json& element : readList(*hideList, "menuHideList")) {
        if (!element.is_object()) continue;
        long long tag = bridge::integerOr(element, "tag", -9999);
        bool hide = bridge::booleanOr(element, "hide", true);
        if (platform::MenuItem* item = getMenuItemByTag(tag)) item->setHidden(hide);
      }
    });
  }
  if (const Json* titleList = UtilTool::member(extended, "menuTitleList")) {
    readStep("menuTitleList", [&] {
      for (const Json& element : readList(*titleList, "menuTitleList")) {
        if (!element.is_object()) continue;
        long long tag = bridge::integerOr(element, "tag", -9999);
        std::string title = bridge::textOr(element, "title", "");
        if (platform::MenuItem* item = getMenuItemByTag(tag)) item->setTitle(title);
      }
    });
  }
}

void AppDelegate::showStatusItem(const Json* extended) {
  const Json* setting = extended ? UtilTool::member(*extended, "statusItem") : nullptr;
  if (!setting || !windowController_) return;
  auto mainPage = [this]() -> std::weak_ptr<platform::WebView> {
    const bridge::BridgeObjectContext* main = mainWebViewContext();
    return main ? main->webView : std::weak_ptr<platform::WebView>();
  };
  try {
    statusItem_ = std::make_unique<StatusItem>(
        shell_, *setting, [this] { openMainWindow(); }, std::move(mainPage));
  } catch (const std::exception& failure) {
    log::warning("The status icon is not shown: %s", failure.what());
  }
}

platform::MenuItem* AppDelegate::getMenuItemByTag(long long tag) const {
  for (platform::MenuItem* menu : {mainMenu_.mainMenu, mainMenu_.fileMenu, mainMenu_.appMenu})
    for (const auto& item : menu->children())
      if (!item->isSeparator() && item->tag() == tag) return item.get();
  return nullptr;
}

bool AppDelegate::addNewClassMethod(const std::string& name, NamedHandler body,
                                    const std::string&) {
  if (isOwnOperation(name)) return false;
  return namedHandlers_.emplace(name, std::move(body)).second;
}

bool AppDelegate::performNamedOperation(const std::string& name, platform::MenuItem* sender) {
  const NamedHandler* handler = namedHandler(name);
  if (!handler) return false;
  // Copy first: the body may add operations to the table.
  NamedHandler body = *handler;
  body(*this, sender);
  return true;
}

const bridge::BridgeObjectContext* AppDelegate::mainWebViewContext() const {
  if (!windowController_) return nullptr;
  return &windowController_->contentView().delegate().context();
}

std::string AppDelegate::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "<AppDelegate: %p>", static_cast<const void*>(this));
  return text;
}

const AppDelegate::NamedHandler* AppDelegate::namedHandler(const std::string& name) const {
  auto found = namedHandlers_.find(name);
  return found == namedHandlers_.end() ? nullptr : &found->second;
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (!hasVisibleWindows) openMainWindow();
  return true;
}

void AppDelegate::openMainWindow() {
  mainMenu_.mainWindowMenuItem->setHidden(true);
  if (windowController_) windowController_->showWindow();
}

void AppDelegate::setMenuItemShow() { mainMenu_.mainWindowMenuItem->setHidden(false); }

void AppDelegate::requestQuit(QuitRequest::Outcome outcome) {
  if (outcome) quitOutcomes_.push_back(std::move(outcome));
  if (!quitRequest_.expired()) return;
  quitRequest_ = QuitRequest::start(
      openPages(), [this] { platform_.quit(); },
      [this](bool quitting) {
        for (QuitRequest::Outcome& waiting : std::exchange(quitOutcomes_, {})) waiting(quitting);
      });
}

std::vector<std::weak_ptr<platform::WebView>> AppDelegate::openPages() const {
  std::vector<std::weak_ptr<platform::WebView>> pages;
  if (windowController_) pages.push_back(windowController_->contentView().webView().shared());
  // A further window off the screen was closed, and its page agreed to go then.
  for (const auto& controller : windows_.opened())
    if (controller->window().isVisible())
      pages.push_back(controller->contentView().webView().shared());
  return pages;
}

}  // namespace tavrin::app
