/*
 * Checks which pages are asked before the application quits or a window closes, on a headless
 * platform. The fixture launches the application with window 0 as its main window and opens window
 * 1; a test then chooses the quit item, closes a window or ends the session, and answers for the
 * pages by hand. A quit moves on to the next page after a yes, so the order of the answers
 * matters.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "platform/headless/headless_platform.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"

namespace tavrin::app {
namespace {

using platform::headless::HeadlessPlatform;
using platform::headless::HeadlessWebView;
using platform::headless::HeadlessWindow;

// An application with its main window and one further window, both on the screen.
class GuardedQuit : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    Json info = {{"CFBundleName", "Probe"}, {"CFBundleIdentifier", "org.tavrin.test.Probe"}};
    delegate = std::make_unique<AppDelegate>(
        platform, test::makeBundle(
                      folder.path(), info,
                      {{"index.html", "<title>x</title>"}, {"second.html", "<title>y</title>"}}));
    delegate->run();
    delegate->windows().openWindow("public/second.html");
  }

  HeadlessWindow& window(size_t at) { return *platform.windows.at(at); }
  HeadlessWebView& page(size_t at) { return window(at).headlessWebView(); }
  // ASSERT_TRUE in a helper leaves the helper alone: after a failure here the calling test runs
  // on.
  void chooseQuit() { ASSERT_TRUE(delegate->getMenuItemByTag(menu_tag::kQuit)->choose()); }

  // Members are destroyed from the last to the first: the delegate goes before the platform it was
  // built with, and the folder goes last.
  test::TemporaryFolder folder;
  HeadlessPlatform platform;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(GuardedQuit, TheQuitItemAsksEachPageInTurnAndAStayEndsIt) {
  chooseQuit();
  ASSERT_EQ(page(0).closeQuestions.size(), 1u);
  EXPECT_TRUE(page(1).closeQuestions.empty());
  page(0).answerClose(true);
  ASSERT_EQ(page(1).closeQuestions.size(), 1u);
  page(1).answerClose(false);
  EXPECT_FALSE(platform.quitRequested);
  EXPECT_TRUE(window(1).isVisible());

  // A later quit asks again from the start; once every page agrees the application quits.
  chooseQuit();
  page(0).answerClose(true);
  page(1).answerClose(true);
  EXPECT_TRUE(platform.quitRequested);
}

TEST_F(GuardedQuit, TheSessionEndSharesTheOutcomeOfAQuitThatIsAsking) {
  chooseQuit();
  // Empty until the platform's callback runs, so a callback that did not come fails the comparison
  // with false too.
  std::optional<bool> sessionMayEnd;
  platform.handlers.sessionEnding([&](bool mayEnd) { sessionMayEnd = mayEnd; });
  EXPECT_EQ(page(0).closeQuestions.size(), 1u) << "the page is asked once";
  page(0).answerClose(false);
  EXPECT_EQ(sessionMayEnd, false);

  // The stay ended the first round, so this session end starts a round of its own; sessionMayEnd
  // still holds false, which makes the later true proof of a second callback.
  platform.handlers.sessionEnding([&](bool mayEnd) { sessionMayEnd = mayEnd; });
  page(0).answerClose(true);
  page(1).answerClose(true);
  EXPECT_EQ(sessionMayEnd, true);
  EXPECT_TRUE(platform.quitRequested);
}

TEST_F(GuardedQuit, AFurtherWindowClosesOnceItsPageAgreesAndIsNotAskedAgain) {
  window(1).close();
  EXPECT_TRUE(window(1).isVisible());
  page(1).answerClose(false);
  EXPECT_TRUE(window(1).isVisible());
  window(1).close();
  page(1).answerClose(true);
  EXPECT_FALSE(window(1).isVisible());

  chooseQuit();
  page(0).answerClose(true);
  EXPECT_TRUE(page(1).closeQuestions.empty());
  EXPECT_TRUE(platform.quitRequested);
}

TEST_F(GuardedQuit, TheMainWindowHidesAtOnceAndItsPageIsStillAskedOnQuit) {
  // Hiding the main window asks nothing; its page gets the question with the quit.
  window(0).close();
  EXPECT_FALSE(window(0).isVisible());
  EXPECT_TRUE(page(0).closeQuestions.empty());
  chooseQuit();
  EXPECT_EQ(page(0).closeQuestions.size(), 1u);
}

}  // namespace
}  // namespace tavrin::app
