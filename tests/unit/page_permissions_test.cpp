// Which web permissions the application's pages are given, and how the root object answers the
// engine's requests and notifications, on the headless backend.
#include <gtest/gtest.h>

#include "bridge/bridge_object_table.h"
#include "bridge/page_permissions.h"
#include "bridge/web_view_delegate.h"
#include "bridge/window_services.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

using platform::WebPermission;
constexpr auto kAsk = PermissionRule::Ask;
constexpr auto kAllow = PermissionRule::Allow;
constexpr auto kDeny = PermissionRule::Deny;

PagePermissions permissionsOf(const char* text, std::vector<std::string>* mistakes = nullptr) {
  Json extended = Json::parse(text);
  return PagePermissions::fromExtendedSettings(&extended, mistakes);
}

TEST(PagePermissions, DecisionTable) {
  PagePermissions configured = permissionsOf(
      R"({"permissions": {"geolocation": "allow", "camera": "deny", "notifications": "ask"}})");
  struct Case {
    PageOrigin origin;
    std::vector<WebPermission> asked;
    PermissionRule expected;
  };
  // The strictest rule among the asked permissions wins: camera at Deny with microphone at Ask
  // gives Deny. A request that names nothing is denied as well. For another origin the answer is
  // Deny whatever the rules say, even for geolocation, which the settings allow.
  const Case cases[] = {
      {PageOrigin::Application, {WebPermission::Geolocation}, kAllow},
      {PageOrigin::Application, {WebPermission::Camera}, kDeny},
      {PageOrigin::Application, {WebPermission::Microphone}, kAsk},
      {PageOrigin::Application, {WebPermission::Notifications}, kAsk},
      // A camera with its microphone: refused when either is.
      {PageOrigin::Application, {WebPermission::Camera, WebPermission::Microphone}, kDeny},
      {PageOrigin::Application, {}, kDeny},
      {PageOrigin::Other, {WebPermission::Geolocation}, kDeny},
      {PageOrigin::Other, {WebPermission::Microphone}, kDeny},
      {PageOrigin::Other, {WebPermission::Notifications}, kDeny},
  };
  // The failure message names the first permission asked for; Notifications fills in for the empty
  // request, where asked[0] must not be read.
  for (const Case& each : cases)
    EXPECT_EQ(configured.decide(each.origin, each.asked), each.expected)
        << PagePermissions::keyOf(each.asked.empty() ? WebPermission::Notifications : each.asked[0])
        << " asked by " << (each.origin == PageOrigin::Application ? "own page" : "other");

  // Without settings, notifications are allowed and the other permissions are asked for, so camera
  // with microphone comes to Ask.
  PagePermissions defaults;
  EXPECT_EQ(defaults.decide(PageOrigin::Application, {WebPermission::Notifications}), kAllow);
  EXPECT_EQ(defaults.decide(PageOrigin::Application, {WebPermission::Geolocation}), kAsk);
  EXPECT_EQ(
      defaults.decide(PageOrigin::Application, {WebPermission::Camera, WebPermission::Microphone}),
      kAsk);
  PagePermissions allowingBoth =
      permissionsOf(R"({"permissions": {"camera": "allow", "microphone": "allow"}})");
  EXPECT_EQ(allowingBoth.decide(PageOrigin::Application,
                                {WebPermission::Camera, WebPermission::Microphone}),
            kAllow);
}

TEST(PagePermissions, MistakesAreNamedAndKeepTheDefaults) {
  std::vector<std::string> mistakes;
  // Three mistakes in one object: a misspelt key, a word that is no rule and a number where a word
  // belongs. Each gives a message, and camera and microphone stay at their default, while the
  // valid geolocation entry beside them still takes effect.
  PagePermissions read = permissionsOf(
      R"({"permissions": {"geolocaton": "allow", "camera": "yes", "microphone": 1,
                          "geolocation": "deny"}})",
      &mistakes);
  ASSERT_EQ(mistakes.size(), 3u);
  EXPECT_NE(mistakes[0].find("geolocaton is not a permission"), std::string::npos) << mistakes[0];
  EXPECT_NE(mistakes[1].find("camera is not \"ask\""), std::string::npos) << mistakes[1];
  EXPECT_EQ(read.ruleFor(WebPermission::Camera), kAsk);
  EXPECT_EQ(read.ruleFor(WebPermission::Microphone), kAsk);
  EXPECT_EQ(read.ruleFor(WebPermission::Geolocation), kDeny);

  mistakes.clear();
  // A permissions value that is not an object counts as one mistake, and a null pointer stands for
  // having no settings; both leave the defaults in place.
  PagePermissions notAnObject = permissionsOf(R"({"permissions": "allow"})", &mistakes);
  EXPECT_EQ(mistakes.size(), 1u);
  EXPECT_EQ(notAnObject.ruleFor(WebPermission::Geolocation), kAsk);
  EXPECT_EQ(PagePermissions::fromExtendedSettings(nullptr).ruleFor(WebPermission::Notifications),
            kAllow);
}

// The window of the one web view, raised by a click on its page's notification.
class OneWindow final : public WindowServices {
 public:
  std::shared_ptr<BridgeObject> openWindow(const std::string&) override { return nullptr; }
  RequestedWindow openRequestedWindow(const std::string&, const platform::WebView&) override {
    return {};
  }
  platform::Window* mainWindow() override { return window.get(); }
  // Compares by address, so another view, or a call before window is set, gives null.
  platform::Window* windowOf(const platform::WebView& view) override {
    return window && window->webView().get() == &view ? window.get() : nullptr;
  }
  void setDropReceiver(const platform::WebView&, MainWebViewDelegate*) override {}
  std::unique_ptr<platform::Window> window;
};

class DelegatePermissions : public ::testing::Test {
 protected:
  // The shell is given the addresses of windows and ownPages, members of this fixture, so a
  // delegate must not be used after the fixture is gone. The window is made first because webView
  // is taken from it.
  DelegatePermissions() {
    fixture.shell.windows = &windows;
    fixture.shell.ownPages = &ownPages;
    windows.window = fixture.platform.createWindow(platform::WindowOptions{});
    webView = windows.window->webView();
  }

  // A delegate for the window's web view showing `url`.
  std::unique_ptr<WebViewDelegate> delegateShowing(const std::string& url) {
    // The view is shared by the delegates of a test: showing a new address moves it for the
    // earlier ones too.
    webView->loadUri(url);
    return std::make_unique<WebViewDelegate>(fixture.shell, webView, table);
  }
  std::string ownPage() const {
    return "file://" + (fixture.bundle.publicPath() / "index.html").string();
  }

  test::BridgeFixture fixture;
  // Reads the bundle of fixture, so it has to be declared after it. Pages of the one extra origin
  // count as the application's own.
  OriginPolicy ownPages{fixture.bundle.publicPath(), {"https://app.example.org"}};
  OneWindow windows;
  std::shared_ptr<platform::WebView> webView;
  std::shared_ptr<BridgeObjectTable> table =
      std::make_shared<BridgeObjectTable>(std::vector<BridgeObjectFactory>{});
  platform::headless::HeadlessAlertService& alerts = fixture.platform.headlessAlerts();
};

TEST_F(DelegatePermissions, AskNamesPermissionAndApplicationAndKeepsTheAnswerForTheWindow) {
  auto delegate = delegateShowing(ownPage());
  int asked = 0;
  // Presses button 1, Don't Allow, the first time and button 0, Allow, after that. If the second
  // request were asked again it would come back allowed, so a refusal with the count still at 1
  // shows that the answer was kept.
  alerts.answer = [&asked](const platform::Alert&) { return asked++ == 0 ? 1 : 0; };
  EXPECT_FALSE(delegate->allowWebPermissions({WebPermission::Geolocation})) << "Don't Allow";
  ASSERT_EQ(alerts.shown.size(), 1u);
  const platform::Alert& question = alerts.shown[0].alert;
  EXPECT_EQ(question.message, "\u201cProbe\u201d wants to use your location");
  EXPECT_NE(question.informativeText.find(ownPage()), std::string::npos);
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Allow", "Don\u2019t Allow"}));
  EXPECT_EQ(alerts.shown[0].webView, webView.get()) << "modal on the page's window";

  EXPECT_FALSE(delegate->allowWebPermissions({WebPermission::Geolocation})) << "kept";
  EXPECT_EQ(alerts.shown.size(), 1u);
  // Camera and microphone have not been asked about yet, so this brings a second question, one
  // panel naming both, and gets Allow.
  EXPECT_TRUE(delegate->allowWebPermissions({WebPermission::Camera, WebPermission::Microphone}));
  EXPECT_EQ(alerts.shown.back().alert.message,
            "\u201cProbe\u201d wants to use your camera and use your microphone");
}

TEST_F(DelegatePermissions, OnlyTheApplicationsOwnPagesAreGivenAnything) {
  // Geolocation is allowed by the settings and needs no panel, while microphone stays at Ask and
  // gets button 0, Allow.
  fixture.shell.permissions = permissionsOf(R"({"permissions": {"geolocation": "allow"}})");
  alerts.answer = [](const platform::Alert&) { return 0; };
  const std::pair<std::string, bool> pages[] = {
      {ownPage(), true},
      {"https://app.example.org/map.html", true},
      {"https://elsewhere.example.org/", false},
      {"file:///etc/hostname", false},
      {"about:blank", false},
  };
  for (const auto& [url, given] : pages) {
    auto delegate = delegateShowing(url);
    EXPECT_EQ(delegate->allowWebPermissions({WebPermission::Geolocation}), given) << url;
    EXPECT_EQ(delegate->allowWebPermissions({WebPermission::Microphone}), given)
        << url << ": asked, answered Allow";
  }
  // Two own pages with one microphone question each make 2. The second page is asked afresh
  // because each pass builds a new delegate, and a kept answer does not pass from one delegate to
  // the next.
  EXPECT_EQ(alerts.shown.size(), 2u) << "never a question for another origin";

  fixture.shell.ownPages = nullptr;
  EXPECT_FALSE(delegateShowing(ownPage())->allowWebPermissions({WebPermission::Geolocation}))
      << "no page is the application's own without a policy";
}

TEST_F(DelegatePermissions, NotificationsOfOwnPagesReachTheDesktopAndAClickRaisesTheWindow) {
  auto& posted = fixture.platform.notifications().posted;
  int clicks = 0;
  auto delegate = delegateShowing(ownPage());
  // Hidden first, so that its being visible later can be put down to the click.
  windows.window->hide();
  delegate->showPageNotification({"Saved", "3 pages"}, [&clicks] { ++clicks; });
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].notification.title, "Saved");
  EXPECT_EQ(posted[0].notification.body, "3 pages");
  fixture.platform.notifications().click(0);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(windows.window->isVisible());

  // Neither of these may post: the first page has another origin, and the second is the
  // application's own but notifications are now denied. The count stays at 1 from the notification
  // above.
  delegateShowing("https://elsewhere.example.org/")->showPageNotification({"Win", ""}, nullptr);
  fixture.shell.permissions = permissionsOf(R"({"permissions": {"notifications": "deny"}})");
  delegateShowing(ownPage())->showPageNotification({"Off", ""}, nullptr);
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(DelegatePermissions, FileInputFollowsThePagesAttributesOnlyWhenConfigured) {
  auto delegate = delegateShowing(ownPage());
  // Both attributes are asked for and both are turned down until fileInputAttributes is set. The
  // same delegate is used after the switch, so the setting has to be read at the call and not when
  // the delegate is made.
  platform::FileChooserOptions options = delegate->fileChooserOptions(true, true);
  EXPECT_FALSE(options.allowsMultipleSelection);
  EXPECT_FALSE(options.canChooseDirectories);
  fixture.shell.fileInputAttributes = true;
  for (bool multiple : {false, true})
    for (bool folder : {false, true}) {
      options = delegate->fileChooserOptions(multiple, folder);
      EXPECT_EQ(options.allowsMultipleSelection, multiple);
      EXPECT_EQ(options.canChooseDirectories, folder);
    }
}

}  // namespace
}  // namespace tavrin::bridge
