// The growl and notice objects on the headless backend, and growl over a client library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "modules/growl.h"
#include "modules/notice.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::modules {
namespace {

using bridge::Argument;

// The two references point into the platform owned by fixture, so fixture has to be declared
// before them. Through them a test reads what was shown or posted and sets how alerts are
// answered.
class NotificationObjects : public ::testing::Test {
 protected:
  bridge::BridgeObjectContext context() {
    return bridge::BridgeObjectContext{fixture.shell, fixture.webView};
  }
  double alert(Notice& notice, const std::string& json) {
    return test::callScriptOperation(notice, "alert", {Argument::text(json)}).number();
  }

  test::BridgeFixture fixture;
  platform::headless::HeadlessAlertService& alerts = fixture.platform.headlessAlerts();
  platform::headless::HeadlessNotifications& notifications = fixture.platform.notifications();
};

TEST_F(NotificationObjects, AlertAnswersByButtonAndRefusesWithoutAPanel) {
  Notice notice(context());
  // The first button answers 1, the second 0 and the third -1. Closing the panel gives 1 with one
  // button and 0 with two, the answer of the last button. Five buttons are cut to three, but six
  // bring no panel, as do no buttons, the alertType "alert" or "Warning", and text that is not a
  // JSON object.
  struct Case {
    const char* json;
    int pressed;  // the button the user presses; -1 closes the panel
    double answer;
    size_t buttonsShown;  // 0: no panel
  } cases[] = {
      {R"({"buttons":["OK"]})", 0, 1, 1},
      {R"({"buttons":["OK"]})", -1, 1, 1},
      {R"({"buttons":["A","B","C"]})", 0, 1, 3},
      {R"({"buttons":["A","B","C"]})", 1, 0, 3},
      {R"({"buttons":["A","B","C"]})", 2, -1, 3},
      {R"({"buttons":["A","B"]})", -1, 0, 2},
      {R"({"buttons":["A","B","C","D","E"],"alertType":"Information"})", 2, -1, 3},
      {R"({"buttons":["A","B","C","D","E","F"]})", 0, -1, 0},
      {R"({"buttons":[]})", 0, -1, 0},
      {R"({"message":"m"})", 0, -1, 0},
      {R"({"buttons":["OK"],"alertType":"alert"})", 0, -1, 0},
      {R"({"buttons":["OK"],"alertType":"Warning"})", 0, -1, 0},
      {R"(["OK"])", 0, -1, 0},
      {"not json", 0, -1, 0},
  };
  for (const Case& each : cases) {
    alerts.shown.clear();
    alerts.answer = [pressed = each.pressed](const platform::Alert&) { return pressed; };
    EXPECT_EQ(alert(notice, each.json), each.answer) << each.json << " pressing " << each.pressed;
    // A refusal answers -1, the same as the third button, so the number of panels shown is needed
    // to tell them apart. The assertion also guards the index below.
    ASSERT_EQ(alerts.shown.size(), each.buttonsShown ? 1u : 0u) << each.json;
    if (each.buttonsShown) {
      EXPECT_EQ(alerts.shown[0].alert.buttons.size(), each.buttonsShown);
    }
  }
}

TEST_F(NotificationObjects, AlertShowsItsTextsLiterallyInTheChosenStyle) {
  Notice notice(context());
  // The title is the panel's message and the message its informative text; without a title the
  // message moves up, and the number 42 becomes the text "42". Percent signs stay as written, so
  // the texts are not taken as formats. Leaving out alertType gives the Warning style.
  struct Case {
    const char* json;
    const char* message;
    const char* informative;
    platform::AlertStyle style;
  } cases[] = {
      {R"({"title":"T","message":"100% %d %@","buttons":["OK"]})", "T", "100% %d %@",
       platform::AlertStyle::Warning},
      {R"({"message":42,"buttons":["OK"],"alertType":"Critical"})", "42", "",
       platform::AlertStyle::Critical},
      {R"({"title":"Only","buttons":["OK"],"alertType":"Information"})", "Only", "",
       platform::AlertStyle::Informational},
  };
  for (const Case& each : cases) {
    alerts.shown.clear();
    alert(notice, each.json);
    ASSERT_EQ(alerts.shown.size(), 1u) << each.json;
    EXPECT_EQ(alerts.shown[0].alert.message, each.message);
    EXPECT_EQ(alerts.shown[0].alert.informativeText, each.informative);
    EXPECT_EQ(alerts.shown[0].alert.style, each.style);
  }
}

TEST_F(NotificationObjects, NoticeNotifiesWithSoundAndAClickActivates) {
  Notice notice(context());
  test::callScriptOperation(notice, "notify", {Argument::text(R"({"title":"T","content":"C"})")});
  test::callScriptOperation(notice, "notify", {Argument::text(R"({"content":"only"})")});
  ASSERT_EQ(notifications.posted.size(), 2u);
  EXPECT_EQ(notifications.posted[0].notification.title, "T");
  EXPECT_EQ(notifications.posted[0].notification.body, "C");
  EXPECT_TRUE(notifications.posted[0].notification.withSound);
  EXPECT_FALSE(notifications.posted[1].notification.title.has_value()) << "no title";
  notifications.click(1);
  EXPECT_EQ(fixture.platform.applicationControl().requests, std::vector<std::string>{"activate"});

  // Availability follows the server's state at the time of the call, so the answer changes both
  // ways while the same notice lives.
  notifications.serverRuns = false;
  EXPECT_FALSE(Notice::available(fixture.platform));
  notifications.serverRuns = true;
  EXPECT_TRUE(Notice::available(fixture.platform));
  EXPECT_EQ(notice.bridgeClass().callable("alert") != nullptr, true);
  EXPECT_EQ(notice.bridgeClass().callable("available"), nullptr);
}

// The bundle has no client library here, so the constructor logs one line and notify goes to the
// desktop instead. Unlike a Notice, this notification has no sound; a click still activates the
// application.
TEST_F(NotificationObjects, GrowlWithoutItsLibraryLogsOnceAndUsesDesktopNotifications) {
  log::SystemLogCapture log;
  Growl growl(context());
  EXPECT_FALSE(growl.isRegistered());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Growl client library failed to load"), std::string::npos);
  test::callScriptOperation(growl, "notify", {Argument::text(R"({"title":"T","content":"C"})")});
  ASSERT_EQ(notifications.posted.size(), 1u);
  EXPECT_EQ(notifications.posted[0].notification.title, "T");
  EXPECT_FALSE(notifications.posted[0].notification.withSound);
  notifications.click(0);
  EXPECT_EQ(fixture.platform.applicationControl().requests, std::vector<std::string>{"activate"});
}

TEST_F(NotificationObjects, GrowlRegistersWithItsLibraryAndPostsThroughIt) {
  // The library has to be in the bundle before Growl is constructed, since registration is
  // expected to be complete as soon as the constructor returns.
  std::filesystem::create_directories(fixture.bundle.frameworksPath());
  std::filesystem::copy_file(TAVRIN_TEST_GROWL_LIBRARY,
                             fixture.bundle.frameworksPath() / TAVRIN_GROWL_LIBRARY);
  log::SystemLogCapture log;
  auto growl = std::make_unique<Growl>(context());
  EXPECT_TRUE(growl->isRegistered());
  EXPECT_TRUE(log.lines().empty());

  // The library the object loaded, reached for its test-side functions.
  auto path = fixture.bundle.frameworksPath() / TAVRIN_GROWL_LIBRARY;
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so a non-null result
  // shows that growl loaded this file. The handle also holds a reference, which keeps the
  // functions looked up below callable after growl is gone.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto registration =
      reinterpret_cast<const char* (*)()>(::dlsym(library, "tavrin_test_growl_registration"));
  auto posted = reinterpret_cast<const char* (*)()>(::dlsym(library, "tavrin_test_growl_posted"));
  auto click = reinterpret_cast<void (*)()>(::dlsym(library, "tavrin_test_growl_click"));
  EXPECT_STREQ(registration(), "Callback all:Growl Notification default:Growl Notification");

  test::callScriptOperation(*growl, "notify", {Argument::text(R"({"title":"T","content":"C"})")});
  test::callScriptOperation(*growl, "notify", {Argument::text("{}")});
  // Each post is one record ended by a semicolon, starting with title and content; the empty
  // object gives (none) for both and is still posted.
  EXPECT_STREQ(
      posted(),
      "T/C/Growl Notification/0/0/no icon/;(none)/(none)/Growl Notification/0/0/no icon/;");
  EXPECT_TRUE(notifications.posted.empty()) << "nothing went to the desktop's server";

  click();
  // A click from the library is queued rather than acted on at once, so the activate request
  // appears after the queue is drained.
  EXPECT_TRUE(fixture.platform.applicationControl().requests.empty()) << "on the main loop";
  fixture.platform.queue().drain();
  EXPECT_EQ(fixture.platform.applicationControl().requests, std::vector<std::string>{"activate"});

  growl.reset();
  EXPECT_STREQ(registration(), "(no delegate)") << "the object that goes away unregisters";
  ::dlclose(library);
}

}  // namespace
}  // namespace tavrin::modules
