// The window object's fields and accessors, its construction and teardown, the launch records
// and its exposure table.
#include "window/window.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "app/app_delegate.h"
#include "app/bridge_registry.h"
#include "bridge/handle_table.h"
#include "bridge/opaque_object.h"
#include "bridge/script_error.h"
#include "bridge/web_view_delegate.h"
#include "platform/log.h"
#include "platform/property_list.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"

namespace tavrin::window {
namespace {

using bridge::Argument;
using bridge::ScriptResult;
using test::callScript;

// Whole seconds since the epoch, the unit of the launch records. Both sides of a comparison drop
// their fraction, so a record written after `before` can equal it but not be smaller: 1000.9 reads
// as 1000, and a record made at 1001.1 as 1001.
std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Builds no window object by itself. Constructing one has effects that several tests measure, so
// each test calls make() at the moment it chooses.
class WindowCore : public ::testing::Test {
 protected:
  // Every call constructs another object on the same shell and web view, as a second view or a
  // later launch would.
  std::shared_ptr<Window> make() {
    return std::make_shared<Window>(bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  }
  // Reads the preference file itself, not the values in memory, so it shows what has really been
  // flushed. A file that cannot be read gives a null Json, which fails an is_object() check.
  Json storedOnDisk() {
    return platform::readPropertyListFile(fixture.preferences.file()).value_or(Json());
  }

  test::BridgeFixture fixture;
};

TEST_F(WindowCore, AccessorsAnswerTheStartValues) {
  // Set before make(), so that the font accessors have two known names to answer.
  fixture.platform.headlessFonts.families = {"Cantarell", "DejaVu Sans"};
  auto window = make();
  using Texts = std::vector<std::string>;
  // Unpacks a list result into plain strings for comparison.
  auto listOf = [](const ScriptResult& result) {
    std::vector<std::string> list;
    for (const ScriptResult& item : result.items()) list.push_back(item.text());
    return list;
  };
  EXPECT_EQ(callScript(*window, "dragDropJSCallback").text(), "app.dragDropJSCallback");
  EXPECT_EQ(listOf(callScript(*window, "dragDropAllowFileTypes")), Texts{"*"});
  EXPECT_EQ(callScript(*window, "allowDragDropDirectory").number(), 1);
  EXPECT_EQ(callScript(*window, "allowDragDropFile").number(), 1);
  // The kind is checked as well as the text: this field starts as an empty string, which a script
  // must be able to tell from the undefined of the fields further down.
  EXPECT_EQ(callScript(*window, "lastPluginBundlePath").kind(), ScriptResult::Kind::Text);
  EXPECT_EQ(callScript(*window, "lastPluginBundlePath").text(), "");
  EXPECT_EQ(listOf(callScript(*window, "availableFonts")), (Texts{"Cantarell", "DejaVu Sans"}));
  EXPECT_EQ(callScript(*window, "availableFontsStrList").text(), R"(["Cantarell","DejaVu Sans"])");
  for (const char* none : {"windowController", "lastBundleTask", "curSaveOpenPanel",
                           "curSaveOpenTypes", "extendObjDic"})
    EXPECT_TRUE(callScript(*window, none).isUndefined()) << none;
  EXPECT_NE(callScript(*window, "webView").object(), nullptr);
  EXPECT_NE(callScript(*window, "pluginBundlePath2BundelTaskDic").object(), nullptr);
}

// A page that reads these in a loop is handed the same object each time, which its handle
// table counts instead of holding one more object per call.
TEST_F(WindowCore, ObjectAccessorsHandOutOneObjectPerValue) {
  auto window = make();
  // Each call wraps a newly created panel in a new object, so two results never share an identity.
  auto panelObject = [&] {
    auto panel = fixture.platform.filePanels().createPanel(platform::FilePanel::Kind::Open);
    return Argument::opaque(std::make_shared<bridge::OpaqueObject>(panel));
  };
  // The panel field starts undefined and would give the table no object to count, so it is filled
  // first.
  callScript(*window, "setCurSaveOpenPanel_", {panelObject()});
  bridge::HandleTable handles;
  for (const char* accessor : {"pluginBundlePath2BundelTaskDic", "curSaveOpenPanel"}) {
    size_t before = handles.size();
    // If an accessor wrapped its value anew on each call, the table would grow by 1000 here. It
    // must grow by one per accessor.
    for (int call = 0; call < 1000; ++call)
      handles.handleFor(callScript(*window, accessor).object());
    EXPECT_EQ(handles.size(), before + 1) << accessor;
  }

  // What the page hands back is what it gets next; another panel is another object.
  Argument handedBack = panelObject();
  // The setter has to keep the very object it was given, not just the panel inside it, so the
  // comparison is by identity.
  callScript(*window, "setCurSaveOpenPanel_", {handedBack});
  EXPECT_EQ(callScript(*window, "curSaveOpenPanel").object(), handedBack.object());
  auto dictionary = callScript(*window, "pluginBundlePath2BundelTaskDic").object();
  // Giving the dictionary its own object back must not wrap it a second time.
  callScript(*window, "setPluginBundlePath2BundelTaskDic_", {Argument::opaque(dictionary)});
  EXPECT_EQ(callScript(*window, "pluginBundlePath2BundelTaskDic").object(), dictionary);
}

TEST_F(WindowCore, TheFontListKeepsTheFontSystemsOrderAndIsValidJson) {
  // The names are out of alphabetical order, so a sort would be noticed. The quote, the backslash
  // and the non-ASCII characters each break a JSON text that is joined by hand without escaping.
  std::vector<std::string> families = {"Zapf \"Quoted\"", "Arial", "Ubuntu\\Mono",
                                       "Noto Sans CJK 日本"};
  fixture.platform.headlessFonts.families = families;
  auto window = make();
  EXPECT_EQ(window->availableFonts(), families);
  // Parsing before comparing leaves the choice of spacing and escapes open and checks just the
  // names and their order.
  EXPECT_EQ(Json::parse(window->availableFontsStrList()), Json(families));
}

TEST_F(WindowCore, SettersReplaceTheirFields) {
  auto window = make();
  callScript(*window, "setDragDropJSCallback_", {Argument::text("page.dropped")});
  EXPECT_EQ(callScript(*window, "dragDropJSCallback").text(), "page.dropped");
  // Both switches start at 1, so the 0 read back can come from nothing but the setter.
  callScript(*window, "setAllowDragDropFile_", {Argument::number(0)});
  callScript(*window, "setAllowDragDropDirectory_", {Argument::number(0)});
  EXPECT_EQ(callScript(*window, "allowDragDropFile").number(), 0);
  EXPECT_EQ(callScript(*window, "allowDragDropDirectory").number(), 0);
  callScript(*window, "setLastPluginBundlePath_", {Argument::text("/PlugIns/a.bundle")});
  EXPECT_EQ(callScript(*window, "lastPluginBundlePath").text(), "/PlugIns/a.bundle");
  // The text form is a field of its own: it can be replaced by an empty list while the font list
  // itself is not touched.
  callScript(*window, "setAvailableFontsStrList_", {Argument::text("[]")});
  EXPECT_EQ(callScript(*window, "availableFontsStrList").text(), "[]");
  // None empties the list of file types. It does not bring back the starting value, "*".
  callScript(*window, "setDragDropAllowFileTypes_", {Argument::none()});
  EXPECT_TRUE(callScript(*window, "dragDropAllowFileTypes").items().empty());

  // A native object handed back by the page is kept as it is.
  auto handle = callScript(*window, "webView").object();
  // The web view's handle serves here as a ready-made native object; the field accepts it whatever
  // it wraps.
  callScript(*window, "setExtendObjDic_", {Argument::opaque(handle)});
  EXPECT_EQ(callScript(*window, "extendObjDic").object(), handle);
  callScript(*window, "setExtendObjDic_", {Argument::none()});
  EXPECT_TRUE(callScript(*window, "extendObjDic").isUndefined());
}

TEST_F(WindowCore, ValuesAFieldCannotHoldAreScriptErrors) {
  auto window = make();
  // Each value has the wrong shape for its field: a script object for a list, a text for a list, a
  // number for a text, and a native object that wraps an int where a web view is needed.
  const std::pair<const char*, Argument> cases[] = {
      {"setDragDropAllowFileTypes_", Argument::opaque()},  // a script array
      {"setAvailableFonts_", Argument::text("Sans")},
      {"setDragDropJSCallback_", Argument::number(3)},
      {"setWebView_", Argument::opaque(std::make_shared<bridge::OpaqueObject>(5))},
  };
  for (const auto& [name, value] : cases)
    EXPECT_THROW(callScript(*window, name, {value}), bridge::ScriptError) << name;
  // The loop used one window throughout, so a setter that changed its field before throwing would
  // show up here.
  EXPECT_EQ(window->dragDropAllowFileTypes(), std::vector<std::string>{"*"}) << "left unchanged";
  // A native-object parameter given a script value gets none, as everywhere on the bridge.
  callScript(*window, "setExtendObjDic_",
             {Argument::opaque(callScript(*window, "webView").object())});
  // The field holds the web view's handle at this point, so the undefined below means that it was
  // cleared, not that it was never set.
  callScript(*window, "setExtendObjDic_", {Argument::opaque()});
  EXPECT_TRUE(callScript(*window, "extendObjDic").isUndefined());
}

// The same request is sent twice, first without a web view and then with it, so the field is the
// one difference between silence and an answer.
TEST_F(WindowCore, TheWebViewFieldDecidesWhereCallbacksAreEvaluated) {
  auto window = make();
  // Taken before the field is cleared, because it is needed to put the web view back.
  auto handle = callScript(*window, "webView").object();
  const char* request = R"({"key": "k", "callback": "cb"})";
  callScript(*window, "setWebView_", {Argument::none()});
  callScript(*window, "getInfoFromUserDefaults", {Argument::text(request)});
  // callbackArguments runs the posted work before it looks, so an empty result means no callback
  // and not one still waiting.
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView).empty());
  callScript(*window, "setWebView_", {Argument::opaque(handle)});
  callScript(*window, "getInfoFromUserDefaults", {Argument::text(request)});
  // The view's evaluated scripts add up over the test. A count of one therefore also shows that
  // the answer to the first request was dropped, not held back until a view returned.
  EXPECT_EQ(test::callbackArguments(fixture.platform, *fixture.webView).size(), 1u);
}

TEST_F(WindowCore, AsksForTheRecentDocumentsOnceAndLogsAFailure) {
  make();
  EXPECT_EQ(fixture.platform.headlessRecentDocuments.reads, 1);

  // Set after the count was checked, so the failure meets the second construction alone.
  fixture.platform.headlessRecentDocuments.failure = "the list is unreadable";
  // The capture has to exist before make(), since the message is logged during construction.
  log::SystemLogCapture log;
  auto window = make();
  EXPECT_TRUE(log.contains("found a error = the list is unreadable"));
  EXPECT_FALSE(window->availableFonts().empty()) << "construction goes on";
  EXPECT_TRUE(fixture.preferences.contains(Window::kLastLaunchTime));
}

TEST_F(WindowCore, LaunchRecordsAreWrittenAfterConstructionAndAtTeardownAndFlushed) {
  // Taken before the object exists, as the lower bound for every time that it records.
  std::int64_t before = now();
  auto window = make();
  EXPECT_TRUE(fixture.preferences.contains(Window::kLastLaunchTime)) << "kept at once";
  // On disk once the turn of the main loop that made the object is over.
  fixture.platform.queue().drain();
  Json stored = storedOnDisk();
  ASSERT_TRUE(stored.is_object()) << "flushed to disk";
  ASSERT_TRUE(stored.contains(Window::kFirstLaunchTime));
  EXPECT_GE(stored[Window::kFirstLaunchTime].get<std::int64_t>(), before);
  EXPECT_LE(stored[Window::kLastLaunchTime].get<std::int64_t>(), now());
  // The last use time belongs to teardown and must be absent while the object lives.
  EXPECT_FALSE(stored.contains(Window::kLastUseTime));

  // A second object (another web view, or the next launch) moves only the last launch time.
  fixture.preferences.setValue(Window::kFirstLaunchTime, 1000);
  fixture.preferences.setValue(Window::kLastLaunchTime, 1000);
  auto second = make();
  fixture.platform.queue().drain();
  stored = storedOnDisk();
  EXPECT_EQ(stored[Window::kFirstLaunchTime], 1000);
  EXPECT_GE(stored[Window::kLastLaunchTime].get<std::int64_t>(), before);

  // This was the sole reference, so the object is destroyed here. Nothing drains the queue before
  // the file is read again, so teardown must flush by itself.
  second.reset();
  EXPECT_GE(storedOnDisk()[Window::kLastUseTime].get<std::int64_t>(), before);
}

TEST_F(WindowCore, TheLaunchRecordsAreNotWrittenAgainOnReload) {
  bridge::WebViewDelegate delegate(fixture.shell, fixture.webView, app::applicationBridgeObjects());
  // The first clearing of the page's global object stands for the first load and creates the
  // bridge objects.
  delegate.webViewDidClearWindowObject();
  auto window = delegate.object("window");
  ASSERT_NE(std::dynamic_pointer_cast<Window>(window), nullptr);
  // The marker 7 would be overwritten with the current time if a reload constructed another window
  // object.
  fixture.preferences.setValue(Window::kLastLaunchTime, 7);
  // Two more clearings act as two reloads, so reuse is shown to hold more than once.
  delegate.webViewDidClearWindowObject();
  delegate.webViewDidClearWindowObject();
  EXPECT_EQ(delegate.object("window"), window) << "the same object after reloads";
  EXPECT_EQ(fixture.preferences.value(Window::kLastLaunchTime), Json(7));
}

TEST_F(WindowCore, ScriptNamesFollowTheNameTableAndTheDefaultRule) {
  auto window = make();
  const bridge::BridgeClass& table = window->bridgeClass();
  // These selectors have an explicit name. It usually differs from the default by the trailing
  // colon alone: "setMinsize:" is "setMinsize" here, where the default rule would give
  // "setMinsize_".
  const std::pair<const char*, const char*> named[] = {
      {"open:", "open"},
      {"move:", "move"},
      {"resize:", "resize"},
      {"toggleFullscreen", "toggleFullscreen"},
      {"restore", "restore"},
      {"setMinsize:", "setMinsize"},
      {"setMaxsize:", "setMaxsize"},
      {"saveAppInfoToLocal:", "saveAppInfoToLocal"},
      {"getAppInfoFromLocal:", "getAppInfoFromLocal"},
      {"setInfoToUserDefaults:", "setInfoToUserDefaults"},
      {"getInfoFromUserDefaults:", "getInfoFromUserDefaults"},
  };
  for (const auto& [selector, name] : named) {
    EXPECT_EQ(window->webScriptNameForSelector(selector), name) << selector;
    EXPECT_NE(table.callable(name), nullptr) << name;
  }
  // These have no explicit name, so the table answers nullopt and the default rule applies: a
  // colon becomes "_" and an underscore becomes "$_". "services_libCallbackObj" is thus reached as
  // "services$_libCallbackObj".
  const std::pair<const char*, const char*> byDefault[] = {
      {"minimize", "minimize"},
      {"maximize", "maximize"},
      {"isMaximized", "isMaximized"},
      {"launchSaveBaseInfo", "launchSaveBaseInfo"},
      {"closeSaveBaseInfo", "closeSaveBaseInfo"},
      {"dragDropViewFileList:withView:", "dragDropViewFileList_withView_"},
      {"services_libCallbackObj", "services$_libCallbackObj"},
      {"setServices_libCallbackObj:", "setServices$_libCallbackObj_"},
      {"setPluginBundlePath2BundelTaskDic:", "setPluginBundlePath2BundelTaskDic_"},
      {"setCurSaveOpenTypes:", "setCurSaveOpenTypes_"},
  };
  for (const auto& [selector, name] : byDefault) {
    EXPECT_EQ(window->webScriptNameForSelector(selector), std::nullopt) << selector;
    EXPECT_FALSE(window->isSelectorExcludedFromWebScript(selector)) << selector;
    EXPECT_NE(table.callable(name), nullptr) << name;
  }
  // Construction and destruction must stay out of the page's reach.
  EXPECT_TRUE(window->isSelectorExcludedFromWebScript("initWithWebView:"));
  EXPECT_TRUE(window->isSelectorExcludedFromWebScript("dealloc"));
  // A page reaches state through operations alone. "dragDropJSCallback" can be called as an
  // accessor, while the key of the same name stays hidden.
  EXPECT_TRUE(table.fields().empty()) << "no field is a script property";
  EXPECT_TRUE(window->isKeyExcludedFromWebScript("dragDropJSCallback"));
}

// The answer is the return value, as a number and not a boolean, and no script callback is
// evaluated for it.
TEST_F(WindowCore, IsMaximizedAnswersANumberDirectly) {
  auto window = make();
  ScriptResult answer = callScript(*window, "isMaximized");
  EXPECT_EQ(answer.kind(), ScriptResult::Kind::Number);
  EXPECT_TRUE(test::callbackArguments(fixture.platform, *fixture.webView).empty());
}

// The window object in a launched application: the main window's web view hands it its drops.
class WindowInTheShell : public ::testing::Test {
 protected:
  // The configuration folder is redirected before the application is created, so its settings go
  // to the temporary folder and not to the user's own.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    delegate = std::make_unique<app::AppDelegate>(
        platform, test::makeBundle(folder.path(), info, {{"index.html", ""}}));
    delegate->run();
  }

  // The order of these members matters: the delegate is destroyed first, while the platform and
  // the folder that it uses still exist.
  test::TemporaryFolder folder;
  platform::headless::HeadlessPlatform platform;
  std::unique_ptr<app::AppDelegate> delegate;
};

TEST_F(WindowInTheShell, BecomesItsWebViewsDropReceiverUntilItGoes) {
  app::MainWebView& webView = delegate->windowController()->contentView().webView();
  auto window = std::make_shared<Window>(
      bridge::BridgeObjectContext{delegate->context().shell, webView.shared()});
  // The cast selects the base part of the window that the web view stores, whose address may
  // differ from that of the whole object.
  EXPECT_EQ(webView.exDelegate(), static_cast<bridge::MainWebViewDelegate*>(window.get()));
  // Destroying the object must also withdraw it from the web view, which would otherwise send its
  // next drop to an object that is gone.
  window.reset();
  EXPECT_EQ(webView.exDelegate(), nullptr);
}

}  // namespace
}  // namespace tavrin::window
