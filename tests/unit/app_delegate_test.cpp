/*
 * Launches an application on the headless platform from a small bundle written to a temporary
 * folder, then reads back what the launch left in windows, menus, status icons and log. A test
 * hands page and configuration files to launch(), which builds the delegate, runs it and answers
 * the main window. The platform outlives a launch, so tests that launch in a loop clear its
 * windows first; otherwise windows.at(0) would be the window of an earlier launch. Page events
 * pass through the platform's queue, so a test drains it before looking for them.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/main_menu.h"
#include "platform/headless/headless_platform.h"
#include "platform/log.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"

namespace tavrin::app {
namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWindow;

class LaunchSequence : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1); }

  // Launches an application whose public folder holds `files`; answers its main window.
  HeadlessWindow& launch(const std::map<std::string, std::string>& files) {
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    // The new delegate is made before the assignment destroys one from an earlier launch, so for a
    // moment both exist on the same platform.
    delegate =
        std::make_unique<AppDelegate>(platform, test::makeBundle(folder.path(), info, files));
    delegate->run();
    return *platform.windows.at(0);
  }

  // The argument is pasted in as raw JSON: {"size": [800, 600]} becomes {"AppExInfo": {"size":
  // [800, 600]}}. It has to be complete JSON text by itself.
  HeadlessWindow& launchWithExtendedSettings(const std::string& extended) {
    return launch({{"index.html", "<title>x</title>"},
                   {"project.json", R"({"AppExInfo": )" + extended + "}"}});
  }

  // Members are destroyed in reverse order, so the delegate goes before the platform it was built
  // on and before the folder that holds its bundle.
  test::TemporaryFolder folder;
  HeadlessPlatform platform;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(LaunchSequence, WithoutConfigurationOpensTheFilePage) {
  HeadlessWindow& window = launch({{"index.html", "<title>x</title>"}});
  EXPECT_TRUE(window.isVisible());
  ASSERT_EQ(window.headlessWebView().loads.size(), 1u);
  EXPECT_EQ(window.headlessWebView().loads[0],
            "file://" + (delegate->bundle().publicPath() / "index.html").string());
  EXPECT_FALSE(window.headlessWebView().settings().developerExtras);
  EXPECT_EQ(window.headlessWebView().settings().applicationName, "Tavrin");
}

TEST_F(LaunchSequence, SizesTakeTheOffsetsAndKeepTheOrigin) {
  struct Case {
    std::string extended;
    platform::Size frame, min, max;
  };
  // With autoOffset on, 16 is added to a width and 24 to a height: 800 by 600 becomes 816 by 624.
  // In the last case "YES" counts as true, the text "1000" gives 1016 and 900.5 gives 924.5. That
  // case names no size, so the frame keeps its default of 1024 by 768, without the offsets.
  const Case cases[] = {
      {R"({"autoOffset": true, "size": [800, 600]})", {816, 624}, {}, {}},
      {R"({"size": [800, 600]})", {800, 600}, {}, {}},
      {R"({"autoOffset": "YES", "minSize": [300, 200], "maxSize": ["1000", 900.5]})",
       {1024, 768},
       {316, 224},
       {1016, 924.5}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.extended);
    platform.windows.clear();
    HeadlessWindow& window = launchWithExtendedSettings(each.extended);
    EXPECT_EQ(window.frame().width, each.frame.width);
    EXPECT_EQ(window.frame().height, each.frame.height);
    EXPECT_EQ(window.frame().x, 0);
    EXPECT_EQ(window.frame().y, 0);
    EXPECT_EQ(window.minSize(), each.min);
    EXPECT_EQ(window.maxSize(), each.max);
  }
}

// maxSize is applied ahead of the other three settings, so a value that is not an array of two
// usable numbers leaves them unapplied even though they are well formed. The minimum stays empty,
// the width stays at the default 1024 and Quit, tag 103, stays visible.
TEST_F(LaunchSequence, AMalformedStepEndsTheRemainingSteps) {
  for (const char* maxSize : {"5", "[800]", "\"800,600\"", "[null, 5]"}) {
    SCOPED_TRACE(maxSize);
    platform.windows.clear();
    HeadlessWindow& window = launchWithExtendedSettings(
        std::string(R"({"maxSize": )") + maxSize +
        R"(, "minSize": [900, 700], "size": [640, 480], "menuHideList": [{"tag": 103}]})");
    EXPECT_TRUE(window.isVisible()) << "the window shown before the failure stays shown";
    EXPECT_EQ(window.minSize(), platform::Size{});
    EXPECT_EQ(window.frame().width, 1024);
    EXPECT_FALSE(delegate->getMenuItemByTag(menu_tag::kQuit)->isHidden());
  }
}

TEST_F(LaunchSequence, TheLogNamesTheSettingNotUsedAndTheStepsSkippedAfterIt) {
  struct Case {
    const char* extended;
    const char* line;
  };
  // In the second case no setting follows size, which changes the end of the line. The last two
  // cases give just the start of the line, since contains() accepts a part of it.
  const Case cases[] = {
      {R"({"minSize": [480], "size": [640, 480], "menuTitleList": []})",
       "The configuration's AppExInfo.minSize is not used (minSize holds fewer than two elements: "
       "[480]); the launch goes on, skipped after it: size and menuTitleList"},
      {R"({"size": "800x600"})",
       "The configuration's AppExInfo.size is not used (size is not an array: \"800x600\"); the "
       "launch goes on, nothing else is skipped"},
      {R"({"enableHttpServer": [], "maxSize": [1, 2], "menuHideList": []})",
       "The configuration's AppExInfo.enableHttpServer is not used (enableHttpServer: "},
      {R"({"menuHideList": [{"tag": 103, "hide": {}}], "menuTitleList": []})",
       "The configuration's AppExInfo.menuHideList is not used"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.extended);
    platform.windows.clear();
    log::SystemLogCapture log;
    HeadlessWindow& window = launchWithExtendedSettings(each.extended);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(log.contains(each.line)) << ::testing::PrintToString(log.lines());
    EXPECT_FALSE(log.contains("A launch step failed"));
  }
}

TEST_F(LaunchSequence, MisspeltKeysAndUnreadableValuesAreLoggedOnceEach) {
  struct Case {
    const char* file;
    const char* configuration;
    std::vector<std::string> lines;
  };
  // The expected lines are compared as a whole list, so a repeated, extra or reordered line fails
  // too. A key close to a known one gets a suggestion; color is close to none and gets no
  // suggestion. The last case expects silence: "YES" passes for a boolean and Tasks is not
  // reported.
  const Case cases[] = {
      {"project.json",
       R"({"enableDeveloperDebg": true, "AppExInfo": {"minSise": [1, 2], "autoOffset": true}})",
       {"The configuration project.json: enableDeveloperDebg is not a key the shell reads (did "
        "you mean enableDeveloperDebug?)",
        "The configuration project.json: AppExInfo.minSise is not a key the shell reads (did you "
        "mean minSize?)"}},
      {"project.json",
       R"({"AppExInfo": "800x600", "enableDeveloperDebug": [true]})",
       {"The configuration project.json: AppExInfo is not used: it is \"800x600\", not an object",
        "The configuration project.json: enableDeveloperDebug is not used: it is [true], not a "
        "boolean"}},
      {"project.json",
       R"({"AppExInfo": {"bridgeOrigins": "http://localhost:8000", "color": 1}})",
       {"The configuration project.json: AppExInfo.bridgeOrigins is not used: it is "
        "\"http://localhost:8000\", not an array of texts",
        "The configuration project.json: AppExInfo.color is not a key the shell reads"}},
      // package.json serves other tools too: its own keys are no mistake.
      {"package.json",
       R"({"name": "notes", "version": "1.0.0", "AppExInfo": {"sise": [1, 2]}})",
       {"The configuration package.json: AppExInfo.sise is not a key the shell reads (did you "
        "mean size?)"}},
      {"project.json",
       R"({"enableDeveloperDebug": "YES", "Tasks": [], "AppExInfo": {"size": [640, 480]}})",
       {}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.configuration);
    platform.windows.clear();
    // project.json takes precedence over package.json, so one left by an earlier case would hide
    // the package.json case. The delegate goes first because its bundle is in the folder about to
    // be removed.
    delegate.reset();
    std::filesystem::remove_all(folder.path() / "Probe.app");
    log::SystemLogCapture log;
    launch({{"index.html", ""}, {each.file, each.configuration}});
    std::vector<std::string> found;
    // The space at the end of the prefix leaves out lines that begin with "The configuration's",
    // which report failed launch steps.
    for (const std::string& line : log.lines())
      if (line.find("The configuration ") != std::string::npos) found.push_back(line);
    EXPECT_EQ(found, each.lines);
  }
}

// The entries 7 and {"hide": true} name no tag and are passed over without failing the list: the
// retitling step after it still runs, so Quit becomes "Leave". The reopen item starts hidden, so
// finding it visible shows that the text "201" was read as its tag and that hide false was
// applied.
TEST_F(LaunchSequence, MenuListsHideShowAndRetitleByTag) {
  launchWithExtendedSettings(R"({
    "menuHideList": [{"tag": 103}, {"tag": "201", "hide": false}, 7, {"hide": true}, {"tag": 304}],
    "menuTitleList": [{"tag": 103, "title": "Leave"}, {"tag": 2}, {"tag": 999, "title": "none"}]})");
  EXPECT_TRUE(delegate->getMenuItemByTag(menu_tag::kQuit)->isHidden());
  EXPECT_EQ(delegate->getMenuItemByTag(menu_tag::kQuit)->title(), "Leave");
  EXPECT_FALSE(delegate->getMenuItemByTag(menu_tag::kShowMainWindow)->isHidden());
  EXPECT_EQ(delegate->getMenuItemByTag(menu_tag::kFileMenu)->title(), "");
}

// A number in place of the list fails the hiding step, and the titles that come after it are not
// applied. Quit keeps the title built from the bundle's name, Probe.
TEST_F(LaunchSequence, MenuListThatIsNoListFails) {
  launchWithExtendedSettings(
      R"({"menuHideList": 3, "menuTitleList": [{"tag": 103, "title": "Q"}]})");
  EXPECT_EQ(delegate->getMenuItemByTag(menu_tag::kQuit)->title(), "Quit Probe");
}

// Being found depends on where an item sits: the Edit and Help menus are found because they are in
// the menu bar themselves, while items inside other menus, such as Copy, are not.
TEST_F(LaunchSequence, TagsAreLookedUpInTheMenuBarFileAndApplicationMenusOnly) {
  launch({{"index.html", ""}});
  for (int tag : {menu_tag::kAppMenu, menu_tag::kEditMenu, menu_tag::kHelpMenu, menu_tag::kQuit,
                  menu_tag::kAbout, menu_tag::kShowMainWindow, menu_tag::kCloseWindow})
    EXPECT_NE(delegate->getMenuItemByTag(tag), nullptr) << tag;
  for (int tag : {menu_tag::kCopy, menu_tag::kReload, menu_tag::kHelp, -9999, 0})
    EXPECT_EQ(delegate->getMenuItemByTag(tag), nullptr) << tag;
}

// Closing hides the window and keeps the object, which is why the reference stays usable after
// close(). The reopen item is the counterpart: hidden while the window shows, visible while it is
// closed.
TEST_F(LaunchSequence, ClosingShowsTheReopenItemAndChoosingItBringsTheWindowBack) {
  HeadlessWindow& window = launch({{"index.html", ""}});
  platform::MenuItem* reopen = delegate->getMenuItemByTag(menu_tag::kShowMainWindow);
  ASSERT_TRUE(reopen->isHidden());
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(reopen->isHidden());
  EXPECT_TRUE(reopen->choose());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(reopen->isHidden());

  window.close();
  platform.handlers.reopen(/*hasVisibleWindows=*/false);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(platform.windows.size(), 1u) << "the main window is never made again";
}

// Asking twice for a name gives the same name, and the first body registered under it stays: the
// second call answers false and changes nothing, so choosing the item sets called to 1.
TEST_F(LaunchSequence, NamedHandlersKeepTheFirstBody) {
  launch({{"index.html", ""}});
  int called = 0;
  std::string name = delegate->createNewSeletor("menuAction_7");
  EXPECT_EQ(name, delegate->createNewSeletor("menuAction_7"));
  EXPECT_TRUE(delegate->addNewClassMethod(
      name, [&](bridge::MenuServices&, platform::MenuItem*) { called = 1; }, "v@:@"));
  EXPECT_FALSE(delegate->addNewClassMethod(
      name, [&](bridge::MenuServices&, platform::MenuItem*) { called = 2; }, "v@:@"));
  platform::MenuItem* item = delegate->getMenuItemByTag(menu_tag::kAbout);
  item->setAction(name);
  EXPECT_TRUE(item->choose());
  EXPECT_EQ(called, 1);
}

// Names the delegate already answers to itself count as taken, so registering them is refused. The
// window is closed before the item is chosen because a window still visible would prove nothing
// about who handled the action.
TEST_F(LaunchSequence, TheDelegatesOwnOperationsShareTheNameSpace) {
  HeadlessWindow& window = launch({{"index.html", ""}});
  bool replaced = false;
  for (const char* own : {"openMainWindow:", "setMenuItemShow",
                          "getMenuItemByTag:", "applicationDidFinishLaunching:"}) {
    SCOPED_TRACE(own);
    EXPECT_FALSE(delegate->addNewClassMethod(
        own, [&](bridge::MenuServices&, platform::MenuItem*) { replaced = true; }, "v@:@"));
  }
  window.close();
  EXPECT_TRUE(delegate->getMenuItemByTag(menu_tag::kShowMainWindow)->choose());
  EXPECT_TRUE(window.isVisible()) << "openMainWindow: keeps its own body";
  EXPECT_FALSE(replaced);
}

TEST_F(LaunchSequence, DeveloperExtrasComeFromProjectJsonOnly) {
  struct Case {
    std::map<std::string, std::string> files;
    bool expected;
  };
  const Case cases[] = {
      {{{"project.json", R"({"enableDeveloperDebug": true})"}}, true},
      {{{"project.json", R"({"enableDeveloperDebug": "no"})"}}, false},
      {{{"project.json", R"({"enableDeveloperDebug": null})"}}, false},
      {{{"package.json", R"({"enableDeveloperDebug": true})"}}, false},
  };
  for (const Case& each : cases) {
    // A new folder for each case keeps the project.json of one case out of the package.json case.
    test::TemporaryFolder own;
    Json info = {{"CFBundleName", "Probe"}};
    EXPECT_EQ(ContentView::developerExtrasEnabled(test::makeBundle(own.path(), info, each.files)),
              each.expected);
  }
}

// Both files are in the bundle at the second launch, and 600 shows that project.json is used and
// package.json ignored.
TEST_F(LaunchSequence, PackageJsonIsReadOnlyWithoutProjectJson) {
  launch({{"package.json", R"({"AppExInfo": {"size": [500, 400]}})"}});
  EXPECT_EQ(platform.windows[0]->frame().width, 500);
  platform.windows.clear();
  launch({{"package.json", R"({"AppExInfo": {"size": [500, 400]}})"},
          {"project.json", R"({"AppExInfo": {"size": [600, 400]}})"}});
  EXPECT_EQ(platform.windows[0]->frame().width, 600);
}

class RecordingDropReceiver : public MainWebViewDelegate {
 public:
  bool dragDropViewFileList(const std::vector<std::string>& items, platform::WebView&) override {
    received = items;
    return taken;
  }
  bool taken = true;
  std::vector<std::string> received;
};

TEST_F(LaunchSequence, DropsReachTheExtendedDelegateAsAListOfPaths) {
  HeadlessWindow& window = launch({{"index.html", ""}});
  RecordingDropReceiver receiver;
  // Without a receiver the drop is refused. Later the receiver's own answer becomes the answer of
  // drop(), so taken = false turns it into a refusal.
  delegate->windowController()->contentView().webView().setExDelegate(nullptr);
  EXPECT_FALSE(window.headlessWebView().drop({"/tmp/a b.txt"}));
  EXPECT_TRUE(receiver.received.empty());
  delegate->windowController()->contentView().webView().setExDelegate(&receiver);
  EXPECT_TRUE(window.headlessWebView().drop({"/tmp/a b.txt", "/tmp/c"}));
  EXPECT_EQ(receiver.received, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"}));
  receiver.taken = false;
  EXPECT_FALSE(window.headlessWebView().drop({"/tmp/c"}));
}

TEST_F(LaunchSequence, AResizeFiresOrientationchangeAfterTwoHops) {
  HeadlessWindow& window = launch({{"index.html", ""}});
  // Work left over from the launch is run and its scripts are discarded, so that what is found
  // later comes from the resize.
  platform.queue().drain();
  window.headlessWebView().evaluated.clear();
  window.setFrame({0, 0, 1000, 700});
  // The event hops through a background thread; wait for it however slow the machine is.
  auto& evaluated = window.headlessWebView().evaluated;
  // The limit is 6000 rounds of 5 ms, about 30 seconds. The sleep gives the background thread time
  // to post its work, and drain() then runs that work on this thread.
  for (int i = 0; i < 6000 && evaluated.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform.queue().drain();
  }
  ASSERT_EQ(window.headlessWebView().evaluated.size(), 1u);
  EXPECT_EQ(
      window.headlessWebView().evaluated[0],
      "var e = document.createEvent('Events'); e.initEvent('orientationchange', true, false); "
      "document.dispatchEvent(e); ");
}

TEST_F(LaunchSequence, AStatusItemShowsItsIconAndBringsTheMainWindowBack) {
  HeadlessWindow& window = launchWithExtendedSettings(
      R"({"size": [640, 480], "statusItem": {"icon": "public/tray.png", "tooltip": "Probe runs",
          "items": [{"title": "Open", "tag": 1}, {"title": "Sync now", "tag": "7"}]}})");
  auto& shown = platform.headlessStatusIcons.shown;
  ASSERT_EQ(shown.size(), 1u);
  // The identifier and title come from Info.plist, the icon path is taken relative to the
  // resources folder, and the tag "7" arrives as the number 7.
  const platform::StatusIconOptions& options = shown[0]->options;
  EXPECT_EQ(options.id, "org.tavrin.test.Probe");
  EXPECT_EQ(options.title, "Probe");
  EXPECT_EQ(options.iconPath, (delegate->bundle().resourcesPath() / "public/tray.png").string());
  EXPECT_EQ(options.tooltip, "Probe runs");
  ASSERT_EQ(options.items.size(), 2u);
  EXPECT_EQ(options.items[1].title, "Sync now");
  EXPECT_EQ(options.items[1].tag, 7);
  EXPECT_EQ(window.frame().width, 640) << "the other settings still apply";

  window.close();
  shown[0]->activated();
  EXPECT_TRUE(window.isVisible());

  platform.queue().drain();
  auto& evaluated = window.headlessWebView().evaluated;
  evaluated.clear();
  shown[0]->chosen(options.items[1]);
  for (int i = 0; i < 6000 && evaluated.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform.queue().drain();
  }
  ASSERT_EQ(evaluated.size(), 1u);
  EXPECT_EQ(evaluated[0],
            "document.dispatchEvent(new CustomEvent(\"statusitem\", {bubbles: true, cancelable: "
            "false, detail: {\"tag\":7,\"title\":\"Sync now\"}})); ");

  delegate.reset();
  EXPECT_TRUE(shown[0]->gone) << "the icon leaves with the application";
}

// The setting may have the wrong type itself, hold an object for items, or list an item that is no
// object; the icon is then left out whole and size still applies.
TEST_F(LaunchSequence, NoStatusItemOrAMalformedOneShowsNoIconAndChangesNothingElse) {
  for (const char* extended :
       {R"({"size": [640, 480]})", R"({"size": [640, 480], "statusItem": 5})",
        R"({"size": [640, 480], "statusItem": {"items": {"title": "x"}}})",
        R"({"size": [640, 480], "statusItem": {"items": [3]}})"}) {
    SCOPED_TRACE(extended);
    platform.windows.clear();
    platform.headlessStatusIcons.shown.clear();
    HeadlessWindow& window = launchWithExtendedSettings(extended);
    EXPECT_TRUE(platform.headlessStatusIcons.shown.empty());
    EXPECT_EQ(window.frame().width, 640);
  }
}

}  // namespace
}  // namespace tavrin::app
