// The application object on the headless backend: identity texts from Info.plist, the mail
// URL, what reaches the desktop's handlers, and sleep and wake events.
#include "modules/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "bridge/js_event_helper.h"
#include "bridge/opaque_object.h"
#include "modules/object_text.h"
#include "modules/url_syntax.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::modules {
namespace {

using bridge::Argument;
using bridge::ScriptResult;

ScriptResult call(bridge::BridgeObject& object, std::string_view name,
                  std::vector<Argument> arguments = {}) {
  return test::callScriptOperation(object, name, std::move(arguments));
}

// An App made for a bundle with the Info.plist a test gives it.
struct AppFixture {
  // Without an argument the bundle has CFBundleName and none of the keys App reads its texts from,
  // so the readers give "(null)".
  explicit AppFixture(const Json& info = Json{{"CFBundleName", "Probe"}})
      : bundle(test::makeBundle(base.folder.path() / "custom", info)),
        shell{base.platform, bundle, base.preferences, base.eventQueue},
        app(std::make_unique<App>(bridge::BridgeObjectContext{shell, base.webView})) {}

  platform::headless::HeadlessPlatform& platform() { return base.platform; }
  const std::vector<std::string>& evaluated() { return base.webView->evaluated; }
  // Runs the queue until at least count scripts have been evaluated, or gives up after ten
  // seconds. A further script would still satisfy it, so tests compare the whole list afterwards.
  bool waitForEvaluations(size_t count) {
    return base.platform.queue().runUntil([&] { return evaluated().size() >= count; },
                                          std::chrono::seconds(10));
  }

  // Members are initialised in this order and the later ones need the earlier: the bundle is
  // written into the folder of base, shell is built from both, and app is made from shell. On
  // destruction app goes first.
  test::BridgeFixture base;
  platform::Bundle bundle;
  bridge::ShellContext shell;
  std::unique_ptr<App> app;
};

TEST(ObjectText, FormatsInfoValuesAsPercentAt) {
  // A whole fraction loses its point, so 3.0 gives "3". The largest unsigned 64-bit number is in
  // the table because reading it as signed would give -1. A null pointer gives "(null)", while an
  // empty text stays empty.
  const std::pair<Json, const char*> cases[] = {
      {"Probe App", "Probe App"},
      {"", ""},
      {2, "2"},
      {-7, "-7"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {1.5, "1.5"},
      {3.0, "3"},
      {true, "1"},
      {false, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(objectText(&value), text) << value.dump();
  EXPECT_EQ(objectText(nullptr), "(null)") << "a missing key";
}

TEST(AppInfo, TakesTheFourTextsFromInfoPlistAtCreation) {
  AppFixture fixture(Json{{"CFBundleDisplayName", "Probe App"},
                          {"CFBundleShortVersionString", 12},
                          {"NSHumanReadableCopyright", "(c) Probe"}});
  App& app = *fixture.app;
  EXPECT_EQ(call(app, "getAppName").text(), "Probe App");
  EXPECT_EQ(call(app, "getAppVersion").text(), "12") << "a number gives its decimal text";
  EXPECT_EQ(call(app, "copyright").text(), "(c) Probe");
  EXPECT_EQ(call(app, "notes").text(), "(null)") << "a missing key";
}

// Two names reach the same text, such as getAppName and name. CFBundleName, the one key present,
// does not fill in for a missing display name.
TEST(AppInfo, EveryMissingKeyGivesNullText) {
  AppFixture fixture;
  for (const char* reader : {"getAppName", "getAppVersion", "name", "ver", "copyright", "notes"})
    EXPECT_EQ(call(*fixture.app, reader).text(), "(null)") << reader;
}

// setName_ changes what getAppName answers, so both work on one stored text. A text set to null
// reads as undefined, unlike a key missing from Info.plist, which gives the text "(null)".
TEST(AppInfo, SettersUnderDefaultScriptNamesChangeWhatTheReadersAnswer) {
  AppFixture fixture(Json{{"CFBundleDisplayName", "Before"}});
  App& app = *fixture.app;
  call(app, "setName_", {Argument::text("After")});
  EXPECT_EQ(call(app, "getAppName").text(), "After");
  call(app, "setVer_", {Argument::none()});
  EXPECT_TRUE(call(app, "getAppVersion").isUndefined()) << "a null text reads as undefined";

  // The dictionary travels through script as an opaque object and comes back unchanged. It still
  // says "Before", so setName_ changed the stored name and not the dictionary.
  ScriptResult info = call(app, "infoDictionary");
  ASSERT_EQ(info.kind(), ScriptResult::Kind::Object);
  call(app, "setInfoDictionary_", {Argument::opaque(info.object())});
  ScriptResult again = call(app, "infoDictionary");
  auto held = std::dynamic_pointer_cast<bridge::OpaqueObject>(again.object());
  ASSERT_TRUE(held);
  EXPECT_EQ(std::any_cast<Json>(held->value()).value("CFBundleDisplayName", ""), "Before");
}

// The underscore at the end of a script name is where the selector has its colon, so setName_ is
// setName:. Scripts call these names, so renaming an operation breaks its callers.
TEST(AppExposure, ReachesEveryOperationAndNoField) {
  AppFixture fixture;
  const bridge::BridgeClass& table = fixture.app->bridgeClass();
  for (const char* name : {"terminate",
                           "activate",
                           "hide",
                           "unhide",
                           "beep",
                           "open",
                           "launch",
                           "openFile",
                           "sendEmailWithMail",
                           "getAppName",
                           "getAppVersion",
                           "name",
                           "setName_",
                           "ver",
                           "setVer_",
                           "copyright",
                           "setCopyright_",
                           "notes",
                           "setNotes_",
                           "infoDictionary",
                           "setInfoDictionary_",
                           "webView",
                           "setWebView_",
                           "receiveSleepNotification_",
                           "receiveWakeNotification_"})
    EXPECT_NE(table.callable(name), nullptr) << name;
  EXPECT_TRUE(table.fields().empty());
  EXPECT_TRUE(fixture.app->isSelectorExcludedFromWebScript("initWithWebView:"));
}

// Two spaces in a row give %20%20. A line break in the body passes through as it is, so the result
// need not be a valid URL; sendEmailWithMail opens nothing in that case.
TEST(MailUrl, JoinsTheTextsAndEscapesOnlySpaces) {
  struct Case {
    const char* address;
    const char* subject;
    const char* body;
    const char* url;
  };
  const Case cases[] = {
      {"a@b.c", "Two words", "Hi", "mailto:a@b.c?Subject=Two%20words&body=Hi"},
      {"a@b.c", "Q&A", "why?", "mailto:a@b.c?Subject=Q&A&body=why?"},
      {"a b@c.d", "", "", "mailto:a%20b@c.d?Subject=&body="},
      {"a@b.c", "Re:  x", "one\ntwo", "mailto:a@b.c?Subject=Re:%20%20x&body=one\ntwo"},
  };
  for (const Case& c : cases) EXPECT_EQ(App::mailUrl(c.address, c.subject, c.body), c.url);
}

// A text needs a scheme that starts with a letter, followed by URL characters in ASCII. A percent
// sign needs two hex digits after it, so %2F passes while %zz and a final % do not. One # is
// allowed, not two.
TEST(UrlText, AcceptsOnlyAbsoluteUrlsOfUrlCharacters) {
  const std::pair<const char*, bool> cases[] = {
      {"mailto:a@b.c?Subject=Two%20words&body=x&y?z", true},
      {"https://example.com/a/b?c=d#e", true},
      {"file:///tmp/a%2Fb", true},
      {"x-app+1.2:thing", true},
      {"mailto:a@b.c?body=one\ntwo", false},
      {"https://example.com/a b", false},
      {"https://example.com/caf\xc3\xa9", false},
      {"https://example.com/<tag>", false},
      {"https://example.com/a\"b", false},
      {"https://example.com/100%", false},
      {"https://example.com/%zz", false},
      {"https://example.com/#a#b", false},
      {"www.example.com", false},
      {"1http://x", false},
      {":nothing", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isUrlText(text), valid) << text;
}

TEST(AppMail, HandsTheMailUrlToTheUrlOpenerUnlessItIsNoUrl) {
  struct Case {
    std::vector<Argument> arguments;
    std::optional<std::string> opened;
  };
  // The first argument has no effect on the URL. A line break in the body, or the % of "100%" that
  // is followed by & instead of hex digits, makes the text no URL and nothing is opened. Leaving
  // out subject and body puts "(null)" in their place.
  const Case cases[] = {
      {{Argument::text("unused"), Argument::text("a@b.c"), Argument::text("Two words"),
        Argument::text("x & y?z")},
       "mailto:a@b.c?Subject=Two%20words&body=x%20&%20y?z"},
      {{Argument::none(), Argument::text("a@b.c"), Argument::text("Hi"), Argument::text("l1\nl2")},
       std::nullopt},
      {{Argument::none(), Argument::text("a@b.c"), Argument::text("100%"), Argument::text("")},
       std::nullopt},
      {{Argument::none(), Argument::text("a@b.c")}, "mailto:a@b.c?Subject=(null)&body=(null)"},
  };
  for (const Case& c : cases) {
    AppFixture fixture;
    call(*fixture.app, "sendEmailWithMail", c.arguments);
    auto& opened = fixture.platform().workspace().openedUris;
    if (c.opened)
      EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
    else
      EXPECT_TRUE(opened.empty()) << opened.front();
  }
}

// A URL with a space, a null URL and a null application name do not reach the desktop, so one
// entry remains in each list. openFile takes a path, not a URL, and the space in it is fine.
TEST(AppWorkspace, OpensUrlsFilesAndApplicationsThroughTheDesktop) {
  AppFixture fixture;
  App& app = *fixture.app;
  auto& workspace = fixture.platform().workspace();
  call(app, "open", {Argument::text("https://example.com/?q=1")});
  call(app, "open", {Argument::text("https://example.com/a b")});
  call(app, "open", {Argument::none()});
  call(app, "openFile", {Argument::text("/tmp/some file.txt")});
  call(app, "launch", {Argument::text("Text Editor")});
  call(app, "launch", {Argument::none()});
  EXPECT_EQ(workspace.openedUris, std::vector<std::string>{"https://example.com/?q=1"});
  EXPECT_EQ(workspace.openedFiles, std::vector<std::filesystem::path>{"/tmp/some file.txt"});
  EXPECT_EQ(workspace.launched, std::vector<std::string>{"Text Editor"});

  workspace.accepts = false;
  EXPECT_TRUE(call(app, "open", {Argument::text("nohandler:x")}).isUndefined())
      << "nothing reports the desktop's answer";
}

// The failure does not reach the caller: call() returns, and the log line is what tells of it.
TEST(AppWorkspace, ANonTextArgumentIsACaughtFailure) {
  AppFixture fixture;
  log::SystemLogCapture log;
  call(*fixture.app, "launch", {Argument::opaque()});
  EXPECT_TRUE(fixture.platform().workspace().launched.empty());
  EXPECT_TRUE(log.contains("-[App launch:] [Line ")) << "logged with the method's name";
}

TEST(AppControl, PassesTheApplicationRequestsOn) {
  AppFixture fixture;
  for (const char* name : {"activate", "hide", "unhide", "beep"}) call(*fixture.app, name);
  EXPECT_EQ(fixture.platform().applicationControl().requests,
            (std::vector<std::string>{"activate", "hide", "unhide", "beep"}));
  EXPECT_FALSE(fixture.platform().quitRequested);
  call(*fixture.app, "terminate");
  EXPECT_TRUE(fixture.platform().quitRequested);
}

// The event reaches the page by way of the queue, so the test waits for the sleep script before it
// sends the wake, which fixes the order in the list.
TEST(AppPower, FiresSleepAndWakeOnTheDocument) {
  AppFixture fixture;
  fixture.platform().powerEvents().change(platform::PowerChange::WillSleep);
  ASSERT_TRUE(fixture.waitForEvaluations(1));
  fixture.platform().powerEvents().change(platform::PowerChange::DidWake);
  ASSERT_TRUE(fixture.waitForEvaluations(2));
  EXPECT_EQ(fixture.evaluated(),
            (std::vector<std::string>{bridge::JSEventHelper::eventScript("sleep", "document"),
                                      bridge::JSEventHelper::eventScript("wake", "document")}));
}

// The test gives its pointer away with std::move and keeps a weak one, so held expires as soon as
// the application drops the delay. Keeping a copy here would make the last wait time out.
TEST(AppPower, HoldsTheSleepDelayUntilThePageHasItsEvent) {
  AppFixture fixture;
  auto delay = std::make_shared<int>(0);
  std::weak_ptr<const void> held = delay;
  fixture.platform().powerEvents().change(platform::PowerChange::WillSleep, std::move(delay));
  EXPECT_FALSE(held.expired()) << "dropped before the event reached the page";
  ASSERT_TRUE(fixture.waitForEvaluations(1));
  EXPECT_TRUE(fixture.base.platform.queue().runUntil([&] { return held.expired(); },
                                                     std::chrono::seconds(10)))
      << "still held after the event reached the page";
}

// The events object belongs to the platform and stays valid after the App is gone. Running the
// queue for up to 200 ms gives an event sent by mistake time to show up.
TEST(AppPower, StopsListeningWhenDestroyed) {
  AppFixture fixture;
  auto& power = fixture.platform().powerEvents();
  EXPECT_EQ(power.subscriberCount(), 1u);
  fixture.app.reset();
  EXPECT_EQ(power.subscriberCount(), 0u);
  power.change(platform::PowerChange::WillSleep);
  fixture.base.platform.queue().runOnce(std::chrono::milliseconds(200));
  EXPECT_TRUE(fixture.evaluated().empty());
}

TEST(AppPower, EventsGoToTheWebViewTheObjectHolds) {
  AppFixture fixture;
  App& app = *fixture.app;
  // The view is fetched before it is taken away, so that the same one can be put back. The sleep
  // arrives in between and has nowhere to go; the wake comes after and reaches the page.
  ScriptResult view = call(app, "webView");
  call(app, "setWebView_", {Argument::none()});
  call(app, "receiveSleepNotification_", {Argument::none()});
  call(app, "setWebView_", {Argument::opaque(view.object())});
  call(app, "receiveWakeNotification_", {Argument::none()});
  ASSERT_TRUE(fixture.waitForEvaluations(1));
  // One script has arrived by now; this extra run would bring in a late sleep event, which the
  // comparison would then catch.
  fixture.base.platform.queue().runOnce(std::chrono::milliseconds(200));
  EXPECT_EQ(fixture.evaluated(),
            std::vector<std::string>{bridge::JSEventHelper::eventScript("wake", "document")})
      << "no web view, no sleep event";
}

}  // namespace
}  // namespace tavrin::modules
