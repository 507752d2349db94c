// The root object's answers to its web view, on the headless backend.
#include <gtest/gtest.h>

#include "bridge/bridge_object_table.h"
#include "bridge/opaque_object.h"
#include "bridge/web_view_delegate.h"
#include "bridge/window_services.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

using platform::ContextMenuItem;

// Windows made for a page's request, as the application's windows make them.
class RequestedWindows final : public WindowServices {
 public:
  explicit RequestedWindows(platform::Platform& platform) : platform_(platform) {}
  std::shared_ptr<BridgeObject> openWindow(const std::string&) override { return nullptr; }
  // Makes a hidden-until-shown window for a page's request, keeps it in `windows`, and answers its
  // web view together with an opaque handle on the window. The n-th entry of `urls` belongs to the
  // n-th entry of `windows`, which lets a test check both by index.
  RequestedWindow openRequestedWindow(const std::string& url,
                                      const platform::WebView& openedBy) override {
    platform::WindowOptions options;
    // The opening view travels in the options by address, so the headless view can report which
    // view opened it.
    options.openedBy = &openedBy;
    windows.push_back(platform_.createWindow(options));
    urls.push_back(url);
    // The raw pointer stays valid as `windows` grows, since the vector moves the unique_ptrs and
    // not the windows. It is typed platform::Window*, the exact type that a later any_cast has to
    // name.
    platform::Window* window = windows.back().get();
    return RequestedWindow{std::make_shared<OpaqueObject>(window), windows.back()->webView()};
  }
  platform::Window* mainWindow() override { return nullptr; }
  // Finds a window by the identity of its web view. A view that was not made here, such as the
  // fixture's own page, gets null.
  platform::Window* windowOf(const platform::WebView& view) override {
    for (auto& window : windows)
      if (window->webView().get() == &view) return window.get();
    return nullptr;
  }
  void setDropReceiver(const platform::WebView&, MainWebViewDelegate*) override {}

  std::vector<std::unique_ptr<platform::Window>> windows;
  std::vector<std::string> urls;

 private:
  platform::Platform& platform_;
};

class DelegateUi : public ::testing::Test {
 protected:
  // The constructor body runs after all members exist, so the delegate is built before the shell
  // knows these windows. That works because the delegate looks the services up when it is asked
  // for a window.
  DelegateUi() { fixture.shell.windows = &windows; }

  test::BridgeFixture fixture;
  // Declared after `fixture`, whose platform it takes, and before `delegate`, which is therefore
  // destroyed first.
  RequestedWindows windows{fixture.platform};
  // The list of factories is empty: these tests need no script objects behind the page.
  std::shared_ptr<BridgeObjectTable> table =
      std::make_shared<BridgeObjectTable>(std::vector<BridgeObjectFactory>{});
  WebViewDelegate delegate{fixture.shell, fixture.webView, table};
  platform::headless::HeadlessAlertService& alerts = fixture.platform.headlessAlerts();
};

// Button 0 is Yes and button 1 is No; -1 matches neither button and must count as a refusal, not
// as a true value.
TEST_F(DelegateUi, ConfirmIsTrueOnlyForYes) {
  const std::pair<int, bool> cases[] = {{0, true}, {1, false}, {-1, false}};
  for (auto [pressed, expected] : cases) {
    // The init-capture copies the value, because a structured binding cannot be captured by its
    // plain name before C++20.
    alerts.answer = [pressed = pressed](const platform::Alert&) { return pressed; };
    EXPECT_EQ(delegate.runConfirm("Sure?"), expected) << "button " << pressed;
  }
  // This reference points into the list of shown alerts. The checks on it come before runAlert,
  // which adds another entry; after that the last entry is looked up afresh.
  const platform::Alert& shown = alerts.shown.back().alert;
  EXPECT_EQ(shown.message, "Sure?");
  EXPECT_EQ(shown.buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(shown.style, platform::AlertStyle::Warning);
  EXPECT_EQ(alerts.shown.back().webView, fixture.webView.get()) << "modal on the page's window";

  // The percent signs must arrive untouched, which shows that the message is not used as a format
  // string.
  delegate.runAlert("100% %s done");
  EXPECT_EQ(alerts.shown.back().alert.message, "100% %s done");
  EXPECT_EQ(alerts.shown.back().alert.buttons, std::vector<std::string>{"OK"});
}

// The tag decides, with its sign: 9 goes but -9 stays, and 11 stays between the dropped 10 and 12.
// Tag 0 removes the separator and also "Custom", although that has a title.
TEST_F(DelegateUi, ContextMenuDropsTagsZeroNineTenTwelveAndDeveloperItems) {
  std::vector<ContextMenuItem> defaults = {
      {"Open Link", 1001},
      {"", 0},
      {"Back", 9},
      {"Forward", 10},
      {"Stop", 11},
      {"Reload", 12},
      {"Copy", 8},
      {"Odd", -3},
      {"Unsigned", -9},
      {"Custom", 0},
      {"Inspect Element", 1031, true},
  };
  std::vector<ContextMenuItem> kept = {
      {"Open Link", 1001}, {"Stop", 11}, {"Copy", 8}, {"Odd", -3}, {"Unsigned", -9}};
  // Titles are enough to compare by, as each default item has a different one.
  auto titles = [](const std::vector<ContextMenuItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.title);
    return names;
  };
  EXPECT_EQ(titles(delegate.contextMenuItems(defaults)), titles(kept));
  // With the extras on, the flagged item returns in its old place at the end, while the items
  // dropped for their tags stay away.
  delegate.setDeveloperExtras(true);
  kept.push_back({"Inspect Element", 1031, true});
  EXPECT_EQ(titles(delegate.contextMenuItems(defaults)), titles(kept));
}

// The source is cut to its last path component, without query or fragment: ".../js/app.js?v=2#top"
// becomes "app.js". An empty source leaves the colons in place, and format characters in the
// message are logged as they are.
TEST_F(DelegateUi, ConsoleMessagesAreLoggedWithFileLineAndText) {
  struct Case {
    const char* source;
    std::uint32_t line;
    const char* message;
    const char* logged;
  } cases[] = {
      {"file:///apps/Probe.app/Contents/Resources/public/js/app.js", 12, "x",
       "JavaScript console: app.js:12: x"},
      {"http://127.0.0.1:8080/js/app.js?v=2#top", 3, "%s %d 100%",
       "JavaScript console: app.js:3: %s %d 100%"},
      {"", 0, "from eval", "JavaScript console: :0: from eval"},
  };
  for (const Case& each : cases) {
    // A new capture for each case, so the comparison sees exactly the one line that this message
    // logged.
    log::SystemLogCapture log;
    delegate.addMessageToConsole(each.source, each.line, each.message);
    EXPECT_EQ(log.lines(), std::vector<std::string>{each.logged}) << each.source;
  }
}

// A link is handed over when it leaves the page's origin. For a file page that origin is the
// public folder, so "/../secret.html" counts as outside although its text begins with the folder's
// path. For an http page the port matters: 8080 to 9090 is another origin.
TEST_F(DelegateUi, NewWindowLinksToAnotherOriginGoToTheDefaultHandler) {
  std::string publicUrl = "file://" + fixture.bundle.publicPath().string();
  struct Case {
    std::string page;
    std::string link;
    bool handedOver;
  } cases[] = {
      {publicUrl + "/index.html", "https://example.org/a?b=1", true},
      {publicUrl + "/index.html", publicUrl + "/help/other.html", false},
      {publicUrl + "/index.html", publicUrl + "/../secret.html", true},
      {publicUrl + "/index.html", "file:///usr/share/doc/manual.pdf", true},
      {"http://127.0.0.1:8080/index.html", "http://127.0.0.1:8080/b.html", false},
      {"http://127.0.0.1:8080/index.html", "http://127.0.0.1:9090/b.html", true},
      {"http://127.0.0.1:8080/index.html", "mailto:a@example.org", true},
  };
  auto& opened = fixture.platform.workspace().openedUris;
  for (const Case& each : cases) {
    // The page is loaded first, since the answer depends on what the view shows when the link is
    // followed.
    fixture.webView->loadUri(each.page);
    // `opened` refers to the workspace's own list, so it is emptied to keep the previous case's
    // link out of this one.
    opened.clear();
    EXPECT_EQ(delegate.newWindowAction(each.link), each.handedOver) << each.link;
    EXPECT_EQ(opened,
              each.handedOver ? std::vector<std::string>{each.link} : std::vector<std::string>{})
        << each.link;
  }
}

TEST_F(DelegateUi, WindowsOpenedByScriptAreRelatedAndTheLastOneIsRequested) {
  auto first = delegate.createWebView("file:///public/a.html");
  auto second = delegate.createWebView("file:///public/b.html");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(windows.urls,
            (std::vector<std::string>{"file:///public/a.html", "file:///public/b.html"}));
  auto* view = dynamic_cast<platform::headless::HeadlessWebView*>(second.get());
  EXPECT_EQ(view->openedBy, fixture.webView.get()) << "the new view shares the opener's process";
  // The handle must hold the second window, at index 1: a later request replaces the earlier one.
  ASSERT_TRUE(delegate.requestedWindow());
  EXPECT_EQ(std::any_cast<platform::Window*>(
                static_cast<OpaqueObject&>(*delegate.requestedWindow()).value()),
            windows.windows[1].get());
  EXPECT_FALSE(windows.windows[0]->isVisible()) << "hidden until the engine says it is ready";
  // Showing is tied to the view passed in, so the first window has to stay hidden.
  delegate.webViewShow(*second);
  EXPECT_TRUE(windows.windows[1]->isVisible());
  EXPECT_FALSE(windows.windows[0]->isVisible());

  // Without window services a request is answered with null, which tells the engine that no window
  // was made.
  fixture.shell.windows = nullptr;
  EXPECT_EQ(delegate.createWebView("file:///public/c.html"), nullptr);
}

}  // namespace
}  // namespace tavrin::bridge
