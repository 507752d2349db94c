/*
 * Runs the core of the page's `window` object: its construction and destruction, its launch
 * records, its field accessors and their entries in the exposure table. Construction registers the
 * object for drops, creates the relay, asks for the recent documents, lists the fonts and writes
 * the launch times; destruction writes the last-use time and takes the registration back. Setters
 * called from script check what they are given, then keep it here or pass it to the panels, drops
 * or plug-in tasks, which hold that state. A value of the wrong kind raises a ScriptError before
 * the field changes.
 */
#include "window/window.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <utility>

#include "bridge/opaque_object.h"
#include "bridge/script_error.h"
#include "bridge/util_tool.h"
#include "bridge/window_services.h"
#include "platform/json_parse.h"
#include "platform/log.h"
#include "window/file_description.h"
#include "window/lib_callback_service.h"

namespace tavrin::window {

using bridge::Argument;
using bridge::BridgeObject;
using bridge::OpaqueObject;

namespace {

// Wall-clock time with the fraction cut off: 1.9 seconds gives 1. It follows changes of the system
// clock, so a later call can return a smaller number.
std::int64_t secondsSince1970() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

// The handle wraps the weak pointer, so a page that keeps the handle does not keep the web view
// alive. setWebView unwraps the same type, and the two must stay in step.
std::shared_ptr<BridgeObject> webViewHandle(const std::weak_ptr<platform::WebView>& view) {
  if (view.expired()) return nullptr;
  return std::make_shared<OpaqueObject>(view);
}

// The value held by an opaque object of this process, when it is a T.
template <typename T>
const T* opaqueValue(const std::shared_ptr<BridgeObject>& object) {
  // Both casts answer null instead of throwing, so no object, an object of another class and a
  // value of another type all give nullptr. T must be the exact stored type. The pointer leads
  // into `object` and is valid only while that object lives.
  auto* opaque = dynamic_cast<OpaqueObject*>(object.get());
  return opaque ? std::any_cast<T>(&opaque->value()) : nullptr;
}

// Accepts none and returns the empty list for it; anything else throws, with `selector` naming the
// operation in the message.
std::vector<std::string> emptyListFromScript(const Argument& value, const char* selector) {
  if (!value.isNone())
    throw bridge::ScriptError(std::string(selector) +
                              " takes a list, which cannot cross from script; got " +
                              value.describe());
  return {};
}
}  // namespace

// context_ is the first member declared, so it is complete when the area objects after it are
// built from it. Moving its declaration below theirs would break that.
Window::Window(const bridge::BridgeObjectContext& context)
    : context_(context), webViewHandle_(webViewHandle(context.webView)) {
  becomeDropReceiver();
  libCallback_ = LibCallbackService::initWithWebView(context_);
  recentDocuments_.touch();
  listAvailableFonts();
  launchSaveBaseInfo();
}

Window::~Window() {
  // The last-use time goes out first, while all members still exist.
  closeSaveBaseInfo();
  libCallback_.reset();
  // The drop receiver was registered as a plain `this`, which points to nothing once destruction
  // ends, so the registration is taken back. Without a live view or window services there is
  // nothing to undo.
  bridge::WindowServices* windows = context_.shell.windows;
  if (auto view = context_.webView.lock(); view && windows)
    windows->setDropReceiver(*view, nullptr);
}

void Window::becomeDropReceiver() {
  bridge::WindowServices* windows = context_.shell.windows;
  if (auto view = context_.webView.lock(); view && windows) windows->setDropReceiver(*view, this);
}

// Also called from the member initializers of panels_ and drops_. recentDocuments_ is declared
// before both, so it is built earlier and destroyed later than the objects that keep this
// function. The false flag means that no authorization panel opens for these items.
RecentDocumentOffer Window::recentDocumentOffer() {
  return [this](const std::string& url) { recentDocuments_.offer(url, false); };
}

// A failure ends the step silently; the fields keep what they had reached.
void Window::listAvailableFonts() {
  try {
    // The loop variable is a non-const reference so that each name can be moved out of the
    // returned list.
    for (std::string& name : context_.shell.platform.fonts().availableFonts())
      availableFonts_.push_back(std::move(name));
    availableFontsStrList_ = bridge::UtilTool::argumentsAsJSON(Json(availableFonts_));
  } catch (const std::exception&) {
  }
}

void Window::launchSaveBaseInfo() {
  try {
    platform::PreferenceStore& store = context_.shell.preferences;
    // The first-launch time is written only when absent, the last-launch time at each call. A
    // first run at 1000 stores 1000 for both; a run at 5000 leaves the first at 1000 and sets the
    // last to 5000.
    if (!store.contains(kFirstLaunchTime)) store.setValue(kFirstLaunchTime, secondsSince1970());
    store.setValue(kLastLaunchTime, secondsSince1970());
  } catch (const std::exception&) {
    // After a failure nothing is posted, so this call requests no flush.
    return;
  }
  // Written once this turn of the main loop is over: the page that made this object waits for
  // its script root meanwhile, and the write with its flushes need not hold it up.
  context_.mainQueue().post([&store = context_.shell.preferences] {
    // The task captures the store and not this object, so it touches no member of a window that
    // may be gone by then. It needs its own try, because the one above has been left when it runs.
    try {
      store.synchronize();
    } catch (const std::exception&) {
    }
  });
}

// Flushes at once instead of posting, unlike the launch records. The destructor calls this, and an
// exception leaving a destructor would end the program, so failures are swallowed.
void Window::closeSaveBaseInfo() {
  try {
    platform::PreferenceStore& store = context_.shell.preferences;
    store.setValue(kLastUseTime, secondsSince1970());
    store.synchronize();
  } catch (const std::exception&) {
  }
}

void Window::dragDropViewFileListFromScript(const Argument& items, const Argument&) {
  std::vector<std::string> list;
  // A single text becomes a list of one item and none becomes an empty list; any other argument
  // throws before the hand-over. The second argument is not read.
  if (auto text = items.text())
    list.emplace_back(*text);
  else
    list = emptyListFromScript(items, "dragDropViewFileList:withView:");
  // A page naming paths here is not the user handing them over: it gets their records, but
  // loading them stays refused.
  drops_.handOver(list, Drops::GrantLoads::No);
}

// Null when the web view is gone or there are no window services, so callers must check. The local
// shared pointer keeps the view alive during the lookup.
platform::Window* Window::ownWindow() const {
  bridge::WindowServices* windows = context_.shell.windows;
  auto view = context_.webView.lock();
  return view && windows ? windows->windowOf(*view) : nullptr;
}

platform::Window* Window::mainWindow() const {
  bridge::WindowServices* windows = context_.shell.windows;
  return windows ? windows->mainWindow() : nullptr;
}

void Window::setWindowController(std::shared_ptr<BridgeObject> controller) {
  windowController_ = std::move(controller);
}

// None clears the view; an object that does not hold a web view throws with both fields unchanged.
void Window::setWebView(std::shared_ptr<BridgeObject> webView) {
  if (!webView) {
    context_.webView.reset();
  } else if (auto* view = opaqueValue<std::weak_ptr<platform::WebView>>(webView)) {
    // Area objects that refer to context_ see the new view from here on, as they share this one
    // context.
    context_.webView = *view;
  } else {
    throw bridge::ScriptError("setWebView: takes a web view");
  }
  // The handle changes together with the weak pointer, so webView() hands back the very object the
  // script gave.
  webViewHandle_ = std::move(webView);
}

void Window::setServices_libCallbackObj(std::shared_ptr<BridgeObject> relay) {
  libCallback_ = std::move(relay);
}

std::shared_ptr<BridgeObject> Window::pluginBundlePath2BundelTaskDic() const {
  return bridge::sameOrNewOpaqueObject(bundlesObject_, pluginTasks_.bundles());
}

void Window::setPluginBundlePath2BundelTaskDic(std::shared_ptr<BridgeObject> dictionary) {
  // None empties the dictionary instead of leaving the old one in place.
  if (!dictionary) {
    pluginTasks_.setBundles({});
  } else if (auto* bundles = opaqueValue<PluginTasks::Bundles>(dictionary)) {
    // `bundles` points into the object held by `dictionary`, so it is used before that pointer is
    // moved away. The static cast below is valid because opaqueValue has already found an
    // OpaqueObject.
    pluginTasks_.setBundles(*bundles);
    bundlesObject_ = std::static_pointer_cast<OpaqueObject>(std::move(dictionary));
  } else {
    throw bridge::ScriptError("setPluginBundlePath2BundelTaskDic: takes a plug-in dictionary");
  }
}

void Window::setLastPluginBundlePath(std::string path) {
  pluginTasks_.setLastBundlePath(std::move(path));
}

void Window::setLastBundleTask(std::shared_ptr<BridgeObject> bundle) {
  pluginTasks_.setLastBundle(std::move(bundle));
}

// Replaces the list only. availableFontsStrList_ is a field of its own and keeps its text until
// its own setter is called.
void Window::setAvailableFonts(const Argument& fonts) {
  availableFonts_ = emptyListFromScript(fonts, "setAvailableFonts:");
}

void Window::setAvailableFontsStrList(std::string list) {
  availableFontsStrList_ = std::move(list);
}

void Window::setExtendObjDic(std::shared_ptr<BridgeObject> dictionary) {
  extendObjDic_ = std::move(dictionary);
}

void Window::setDragDropJSCallback(std::string callback) {
  drops_.setCallback(std::move(callback));
}

void Window::setDragDropAllowFileTypes(const Argument& types) {
  drops_.setAllowedTypes(emptyListFromScript(types, "setDragDropAllowFileTypes:"));
}

void Window::setAllowDragDropDirectory(bool allow) { drops_.setAllowsDirectories(allow); }

void Window::setAllowDragDropFile(bool allow) { drops_.setAllowsFiles(allow); }

std::shared_ptr<BridgeObject> Window::curSaveOpenPanel() const {
  // Without this check the page would get an opaque object around a null panel instead of none.
  if (!panels_.currentPanel()) return nullptr;
  return bridge::sameOrNewOpaqueObject(panelObject_, panels_.currentPanel());
}

void Window::setCurSaveOpenPanel(std::shared_ptr<BridgeObject> panel) {
  if (!panel) {
    panels_.setCurrentPanel(nullptr);
  } else if (auto* held = opaqueValue<std::shared_ptr<platform::FilePanel>>(panel)) {
    // The stored type is the shared pointer itself, so the window shares ownership of the panel
    // with the object. That object is kept for the getter to hand out again.
    panels_.setCurrentPanel(*held);
    panelObject_ = std::static_pointer_cast<OpaqueObject>(std::move(panel));
  } else {
    throw bridge::ScriptError("setCurSaveOpenPanel: takes a panel");
  }
}

void Window::setCurSaveOpenTypes(const Argument& types) {
  // None and an empty list differ: none stores no value at all, while the text "[]" stores a list
  // without entries.
  if (types.isNone()) {
    panels_.setCurrentTypes(std::nullopt);
    return;
  }
  auto text = types.text();
  // An argument that is not a text becomes a null Json, so the list check below refuses it with
  // the same message.
  Json list = text ? parseJson(*text) : Json();
  if (!list.is_array())
    throw bridge::ScriptError("setCurSaveOpenTypes: takes none or the JSON text of a list, got " +
                              types.describe());
  // The list is built aside and stored only when every entry has passed: ["png", 3] throws at the
  // 3 and leaves the current types unchanged.
  std::vector<std::string> kept;
  for (const Json& type : list) {
    if (!type.is_string()) throw bridge::ScriptError("setCurSaveOpenTypes: takes a list of texts");
    kept.push_back(type.get<std::string>());
  }
  panels_.setCurrentTypes(std::move(kept));
}

void Window::exposeCore(Exposure& exposure) {
  // Each colon in a name stands for one argument of the bound method. The drop hand-over is bound
  // to its script form, since the native one takes a web view reference. The two launch-record
  // operations are here too, so a script can run them in addition to the constructor and
  // destructor.
  exposure.operation("launchSaveBaseInfo", &Window::launchSaveBaseInfo)
      .operation("closeSaveBaseInfo", &Window::closeSaveBaseInfo)
      .operation("dragDropViewFileList:withView:", &Window::dragDropViewFileListFromScript)
      .operation("windowController", &Window::windowController)
      .operation("setWindowController:", &Window::setWindowController)
      .operation("webView", &Window::webView)
      .operation("setWebView:", &Window::setWebView)
      .operation("services_libCallbackObj", &Window::services_libCallbackObj)
      .operation("setServices_libCallbackObj:", &Window::setServices_libCallbackObj)
      .operation("pluginBundlePath2BundelTaskDic", &Window::pluginBundlePath2BundelTaskDic)
      .operation("setPluginBundlePath2BundelTaskDic:", &Window::setPluginBundlePath2BundelTaskDic)
      .operation("lastPluginBundlePath", &Window::lastPluginBundlePath)
      .operation("setLastPluginBundlePath:", &Window::setLastPluginBundlePath)
      .operation("lastBundleTask", &Window::lastBundleTask)
      .operation("setLastBundleTask:", &Window::setLastBundleTask)
      .operation("availableFonts", &Window::availableFonts)
      .operation("setAvailableFonts:", &Window::setAvailableFonts)
      .operation("availableFontsStrList", &Window::availableFontsStrList)
      .operation("setAvailableFontsStrList:", &Window::setAvailableFontsStrList)
      .operation("extendObjDic", &Window::extendObjDic)
      .operation("setExtendObjDic:", &Window::setExtendObjDic)
      .operation("dragDropJSCallback", &Window::dragDropJSCallback)
      .operation("setDragDropJSCallback:", &Window::setDragDropJSCallback)
      .operation("dragDropAllowFileTypes", &Window::dragDropAllowFileTypes)
      .operation("setDragDropAllowFileTypes:", &Window::setDragDropAllowFileTypes)
      .operation("allowDragDropDirectory", &Window::allowDragDropDirectory)
      .operation("setAllowDragDropDirectory:", &Window::setAllowDragDropDirectory)
      .operation("allowDragDropFile", &Window::allowDragDropFile)
      .operation("setAllowDragDropFile:", &Window::setAllowDragDropFile)
      .operation("curSaveOpenPanel", &Window::curSaveOpenPanel)
      .operation("setCurSaveOpenPanel:", &Window::setCurSaveOpenPanel)
      .operation("curSaveOpenTypes", &Window::curSaveOpenTypes)
      .operation("setCurSaveOpenTypes:", &Window::setCurSaveOpenTypes);
}

}  // namespace tavrin::window
