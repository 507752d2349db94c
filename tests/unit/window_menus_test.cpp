// Menu items changed and bound from the page through the window object, and the screen
// capture, in a launched application on the headless backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "app/main_menu.h"
#include "platform/log.h"
#include "tests/unit/launched_window_fixture.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"
#include "tests/unit/window_fixture.h"
#include "tests/unit/working_directory.h"
#include "window/window.h"
#include "writer/picture.h"

namespace tavrin::window {
namespace {

using bridge::Argument;
using platform::headless::HeadlessWindow;
using test::callbackArguments;
using test::callScript;
namespace tag = app::menu_tag;

// The tests run on the menu of a launched application. A change goes in as the page sends it,
// through setMenuProperty on mainObject, and the outcome is read from the native item itself and
// from the scripts the main web view evaluated.
class WindowMenus : public test::LaunchedWindows {
 protected:
  platform::headless::HeadlessWebView& mainPage() { return mainWindow().headlessWebView(); }
  // The lookup result is dereferenced without a check, so pass only tags the menu has. The tests
  // that send 9999 or 304 stay away from this helper for those tags.
  platform::MenuItem& item(int tag) { return *delegate->getMenuItemByTag(tag); }

  // Chooses the item as the menu bar does and answers the scripts the main page evaluated.
  std::vector<std::string> choose(int tag) {
    // Cleared first, so the returned list holds only scripts this one choice caused.
    mainPage().evaluated.clear();
    EXPECT_TRUE(item(tag).choose());
    // Queued work has to run before the evaluated scripts are read.
    platform.queue().drain();
    return mainPage().evaluated;
  }
};

// At most one change is applied per call, and hiding wins over the title, the title over the
// action. The first row carries all three and only hides; the second carries a title and an action
// and only renames; the third has just the action, so it binds.
TEST_F(WindowMenus, OneChangePerCallInTheOrderHideTitleAction) {
  struct Case {
    const char* argument;
    bool hidden;
    const char* title;
    bool bound;
  };
  // The tag may come as a number, as the text "101", or as 101.9, which is cut to 101. A missing
  // tag or the unknown 9999 leaves the item alone.
  const Case cases[] = {
      {R"({"menuTag": 101, "hideMenu": true, "title": "T", "action": "f", "callback": "cb"})", true,
       "About Probe", false},
      {R"({"menuTag": "101", "title": "Renamed", "action": "f", "callback": "cb"})", false,
       "Renamed", false},
      {R"({"menuTag": 101.9, "action": "f", "callback": "cb"})", false, "About Probe", true},
      {R"({"callback": "cb"})", false, "About Probe", false},
      {R"({"menuTag": 9999, "hideMenu": true, "callback": "cb"})", false, "About Probe", false},
      {R"({"menuTag": 101, "hideMenu": false, "callback": "cb"})", false, "About Probe", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.argument);
    platform::MenuItem& about = item(tag::kAbout);
    // The rows share one item, so each starts from the same state. Without this the title
    // "Renamed" from the second row would fail the third.
    about.setHidden(false);
    about.setTitle("About Probe");
    about.setAction("");
    mainPage().evaluated.clear();
    call(*mainObject, "setMenuProperty", each.argument);
    EXPECT_EQ(about.isHidden(), each.hidden);
    EXPECT_EQ(about.title(), each.title);
    EXPECT_EQ(!about.action().empty(), each.bound);
    // One answer is expected in each row, even where no item was found.
    EXPECT_EQ(callbackArguments(platform, mainPage()), std::vector<Json>{Json::object()})
        << "the answer is an empty object, without success";
  }
}

TEST_F(WindowMenus, ShowsAnItemTheConfigurationOrThePageHid) {
  call(*mainObject, "setMenuProperty", R"({"menuTag": 201, "hideMenu": false})");
  EXPECT_FALSE(item(tag::kShowMainWindow).isHidden());
  // The text "YES" counts as true, just like the JSON boolean.
  call(*mainObject, "setMenuProperty", R"({"menuTag": 2, "hideMenu": "YES"})");
  EXPECT_TRUE(item(tag::kFileMenu).isHidden());
}

// Each row holds one value of the wrong kind: an object as tag, an array as hideMenu, null as
// title. The only trace is a log line; the callback stays silent and the item keeps its title.
TEST_F(WindowMenus, AFailureIsLoggedAndAnswersNothing) {
  for (const char* argument : {R"({"menuTag": {}, "title": "x", "callback": "cb"})",
                               R"({"menuTag": 101, "hideMenu": [], "callback": "cb"})",
                               R"({"menuTag": 101, "title": null, "callback": "cb"})"}) {
    SCOPED_TRACE(argument);
    // Declared inside the loop so that every row has to produce its own log line.
    log::SystemLogCapture log;
    mainPage().evaluated.clear();
    call(*mainObject, "setMenuProperty", argument);
    EXPECT_TRUE(callbackArguments(platform, mainPage()).empty());
    EXPECT_TRUE(log.contains("-[Window setMenuProperty:] [Line ")) << argument;
    EXPECT_EQ(item(tag::kAbout).title(), "About Probe");
  }
}

// The binding page does not matter: a function bound through the second window's object is still
// evaluated in the main page, and the second page sees nothing.
TEST_F(WindowMenus, ABoundItemCallsItsFunctionInTheMainPageWhoeverBoundIt) {
  callScript(*mainObject, "open", {Argument::text(R"({"url": "public/two.html"})")});
  HeadlessWindow& second = *platform.windows.back();
  std::shared_ptr<Window> secondObject = objectFor(second);

  log::SystemLogCapture log;
  call(*mainObject, "setMenuProperty", R"({"menuTag": 101, "action": "fromMain"})");
  call(*secondObject, "setMenuProperty", R"({"menuTag": 202, "action": "fromSecond"})");
  EXPECT_TRUE(log.contains("addMethod:YES"));
  // rfind with position 0 tests for a prefix; the rest of the handler name is left open.
  EXPECT_EQ(item(tag::kAbout).action().rfind("menuAction", 0), 0u);

  EXPECT_EQ(choose(tag::kAbout), std::vector<std::string>{"fromMain({});"});
  // Opening the window and binding may have left scripts here, so the check below would otherwise
  // not be about the choice alone.
  second.headlessWebView().evaluated.clear();
  EXPECT_EQ(choose(tag::kCloseWindow), std::vector<std::string>{"fromSecond({});"});
  EXPECT_TRUE(second.headlessWebView().evaluated.empty());

  mainWindow().close();
  EXPECT_EQ(choose(tag::kAbout), std::vector<std::string>{"fromMain({});"})
      << "the main page is reached while its window is hidden";
  EXPECT_TRUE(log.contains("self = <AppDelegate: "));
  EXPECT_TRUE(log.contains("sender = <MenuItem: "));

  // Binding again replaces the function: one choice yields only "replaced", not "fromMain" as
  // well.
  call(*secondObject, "setMenuProperty", R"({"menuTag": 101, "action": "replaced"})");
  EXPECT_EQ(choose(tag::kAbout), std::vector<std::string>{"replaced({});"});
}

TEST_F(WindowMenus, HandlersAddedWithinOneSecondShareTheirName) {
  log::SystemLogCapture log;
  // The two calls can fall on either side of a second boundary and then get different names. Up to
  // five attempts are made until both land in the same second.
  for (int attempt = 0; attempt < 5; ++attempt) {
    call(*mainObject, "setMenuProperty", R"({"menuTag": 101, "action": "one"})");
    call(*mainObject, "setMenuProperty", R"({"menuTag": 103, "action": "two"})");
    if (item(tag::kAbout).action() == item(tag::kQuit).action()) break;
  }
  // Everything below rests on the shared name, so the test stops here if no attempt produced it.
  ASSERT_EQ(item(tag::kAbout).action(), item(tag::kQuit).action());
  EXPECT_TRUE(log.contains("addMethod:NO"));
  // Both items carry the same action name, yet each calls its own function. The function therefore
  // has to be found by item, not by handler name.
  EXPECT_EQ(choose(tag::kAbout), std::vector<std::string>{"one({});"});
  EXPECT_EQ(choose(tag::kQuit), std::vector<std::string>{"two({});"})
      << "a bound Quit item calls the page instead of quitting";
  EXPECT_FALSE(platform.quitRequested);
}

TEST_F(WindowMenus, AnActionWithoutAnItemStillRegistersTheHandler) {
  log::SystemLogCapture log;
  call(*mainObject, "setMenuProperty", R"({"menuTag": 304, "action": "f", "callback": "cb"})");
  // Whether the name was new is left open, so the check stops before YES or NO.
  EXPECT_TRUE(log.contains("addMethod:"));
  EXPECT_EQ(callbackArguments(platform, mainPage()), std::vector<Json>{Json::object()});
}

// A test first gives the headless screen capture a picture or a refusal, then calls capture() and
// looks at the answers and at the file on disk.
class WindowCapture : public WindowMenus {
 protected:
  // A 3 by 2 picture: a red row above a blue one.
  void givePicture() {
    platform::ScreenPicture picture{3, 2, {}};
    // Pixels go row by row: 0 to 2 are the top row with bytes 255, 0, 0, 255, and 3 to 5 the
    // bottom row with 0, 0, 255, 255.
    for (int pixel = 0; pixel < 6; ++pixel) {
      bool top = pixel < 3;
      picture.rgba.insert(picture.rgba.end(),
                          {std::uint8_t(top ? 255 : 0), 0, std::uint8_t(top ? 0 : 255), 255});
    }
    platform.headlessScreenCapture.picture = picture;
  }

  // Returns the whole list of answers, so that an empty list can stand for "nothing answered".
  std::vector<Json> capture(const std::string& argument) {
    mainPage().evaluated.clear();
    call(*mainObject, "capture", argument);
    return callbackArguments(platform, mainPage());
  }
};

TEST_F(WindowCapture, WritesThePictureAsPng) {
  givePicture();
  std::string path = (folder.path() / "shot one.png").string();
  std::ofstream(path) << "an older, longer file that the picture replaces as a whole";
  // The path is pasted into the JSON text unescaped, which works as long as it has no quote or
  // backslash.
  EXPECT_EQ(capture(R"({"callback": "cb", "filePath": ")" + path + R"("})"),
            (std::vector<Json>{{{"success", true}}}));
  std::optional<writer::Picture> written = writer::Picture::load(path);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width(), 3);
  EXPECT_EQ(written->height(), 2);
  writer::PremultipliedPixels pixels = written->premultipliedPixels();
  EXPECT_EQ((std::vector<int>{pixels.bytes[0], pixels.bytes[1], pixels.bytes[2]}),
            (std::vector<int>{0, 0, 255}))
      << "top left is red (blue, green, red order)";
  // Byte 12 starts the second row: 3 pixels of 4 bytes each, with no padding between rows.
  EXPECT_EQ((std::vector<int>{pixels.bytes[12], pixels.bytes[13], pixels.bytes[14]}),
            (std::vector<int>{255, 0, 0}))
      << "bottom left is blue";
}

TEST_F(WindowCapture, ARelativePathIsTakenFromTheWorkingDirectory) {
  givePicture();
  test::WorkingDirectory inside(folder.path());
  EXPECT_EQ(capture(R"({"callback": "cb", "filePath": "relative.png"})"),
            (std::vector<Json>{{{"success", true}}}));
  // Looked up by its full path, so the check itself does not depend on the working directory.
  EXPECT_TRUE(writer::Picture::load(folder.path() / "relative.png"));
}

TEST_F(WindowCapture, WhatCannotBeWrittenAnswersAnError) {
  givePicture();
  std::filesystem::create_directory(folder.path() / "folder");
  // Two ways to fail: the parent folder does not exist, and the target is itself a folder.
  for (std::string path :
       {(folder.path() / "missing" / "shot.png").string(), (folder.path() / "folder").string()}) {
    SCOPED_TRACE(path);
    std::vector<Json> answers = capture(R"({"callback": "cb", "filePath": ")" + path + R"("})");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["success"], false);
    // A missing error key reads as empty text here, so it fails the check too.
    EXPECT_FALSE(answers[0].value("error", "").empty());
  }
  // A failed write must not create the missing parent as a side effect.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

// The refusal text reaches the page unchanged as the error, and no file is made.
TEST_F(WindowCapture, ARefusedPictureAnswersTheRefusal) {
  platform.headlessScreenCapture.refusal = "the desktop withheld the screen";
  std::string path = (folder.path() / "shot.png").string();
  EXPECT_EQ(
      capture(R"({"callback": "cb", "filePath": ")" + path + R"("})"),
      (std::vector<Json>{{{"success", false}, {"error", "the desktop withheld the screen"}}}));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WindowCapture, WithoutAPathNothingAnswersButThePictureIsTaken) {
  givePicture();
  for (const char* argument : {R"({"callback": "cb"})", R"({"callback": "cb", "filePath": ""})"}) {
    // The counter runs on across both rows, so only the difference is compared. A missing path and
    // an empty one behave alike.
    int before = platform.headlessScreenCapture.captures;
    EXPECT_TRUE(capture(argument).empty()) << argument;
    EXPECT_EQ(platform.headlessScreenCapture.captures, before + 1);
  }
}

// Each operation is called once with a callback and once with no value, and neither call may
// answer.
TEST_F(WindowCapture, TheDialogOperationsDoNothing) {
  for (const char* name : {"openColorSelectDialog_", "openFontSelectDialog_"}) {
    mainPage().evaluated.clear();
    call(*mainObject, name, R"({"callback": "cb"})");
    callScript(*mainObject, name, {Argument::none()});
    EXPECT_TRUE(callbackArguments(platform, mainPage()).empty()) << name;
  }
}

}  // namespace
}  // namespace tavrin::window
