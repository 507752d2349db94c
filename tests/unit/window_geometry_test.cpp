// Opening, moving, sizing and maximising windows through the window object, in a launched
// application on the headless backend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <any>

#include "app/app_delegate.h"
#include "bridge/opaque_object.h"
#include "bridge/script_error.h"
#include "tests/unit/launched_window_fixture.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"
#include "tests/unit/window_fixture.h"
#include "window/window.h"

namespace tavrin::window {
namespace {

using bridge::Argument;
using platform::Rect;
using platform::headless::HeadlessWindow;
using test::callScript;

// The tests work on a launched application, where the main window and its script object exist
// before the first step.
class WindowGeometry : public test::LaunchedWindows {
 protected:
  // Opens a second window from the main window's page; answers it and its window object.
  std::pair<HeadlessWindow*, std::shared_ptr<Window>> openSecond() {
    callScript(*mainObject, "open", {Argument::text(R"({"url": "public/two.html"})")});
    // The newest window is the last in the platform's list.
    HeadlessWindow* second = platform.windows.back();
    return {second, objectFor(*second)};
  }
};

TEST_F(WindowGeometry, MoveSetsTheBottomLeftCornerAndKeepsTheSize) {
  struct Case {
    const char* argument;
    Rect expected;
  };
  // A missing key reads as 0 and does not keep the old coordinate, and a text counts by its
  // leading number, so "12.5px" is 12.5. The y axis runs upwards: 320 plus the height of 480 gives
  // a top edge at 800.
  const Case cases[] = {
      {R"({"x": 100})", {100, 0, 640, 480}},
      {R"({"x": 10, "y": 320})", {10, 320, 640, 480}},  // top edge at the top of an 800 screen
      {R"({"x": "12.5px", "y": "7 points"})", {12.5, 7, 640, 480}},
      {R"([30, 40])", {0, 0, 640, 480}},  // not an object: every key reads 0
      {"not json", {0, 0, 640, 480}},
  };
  for (const Case& each : cases) {
    // Every case starts from 200, 200, a position that no case expects, so a move that did nothing
    // cannot pass.
    mainWindow().setFrame({200, 200, 640, 480});
    call(*mainObject, "move", each.argument);
    EXPECT_EQ(mainWindow().frame(), each.expected) << each.argument;
  }
}

TEST_F(WindowGeometry, ResizeKeepsTheBottomLeftCorner) {
  mainWindow().setFrame({50, 60, 800, 600});
  // A number in a text is accepted. With the lower edge held at 60, the upper edge drops from 660
  // to 260.
  call(*mainObject, "resize", R"({"width": 300, "height": "200"})");
  EXPECT_EQ(mainWindow().frame(), (Rect{50, 60, 300, 200}));
}

TEST_F(WindowGeometry, MinimumAndMaximumSizesGoToTheOwnWindow) {
  call(*mainObject, "setMinsize", R"({"width": 320, "height": 240})");
  // The missing height becomes 0, as a missing coordinate does in a move.
  call(*mainObject, "setMaxsize", R"({"width": 1000})");
  EXPECT_EQ(mainWindow().minSize(), (platform::Size{320, 240}));
  EXPECT_EQ(mainWindow().maxSize(), (platform::Size{1000, 0}));
}

TEST_F(WindowGeometry, FailuresReachTheScriptAsErrors) {
  // Text that is not JSON reads as zeros, but these must fail: an argument that is not text at
  // all, or a key that is present with a value that gives no finite number or no url.
  const std::pair<const char*, Argument> cases[] = {
      {"move", Argument::number(5)},                  // not text
      {"resize", Argument::opaque()},                 // a script object
      {"move", Argument::text(R"({"x": null})")},     // null is no number
      {"move", Argument::text(R"({"x": "1e999"})")},  // no finite number
      {"open", Argument::text("{}")},                 // no url
      {"open", Argument::text(R"({"url": 5})")},      // url not text
      {"setMinsize", Argument::text(R"({"width": [1]})")},
  };
  for (const auto& [name, argument] : cases)
    EXPECT_ANY_THROW(callScript(*mainObject, name, {argument}))
        << name << " " << argument.describe();
  // The main window is the one counted, so a refused open has left no empty window behind.
  EXPECT_EQ(platform.windows.size(), 1u) << "nothing opened";
}

// The second open must neither replace nor close the first window; the window object merely
// remembers the later one.
TEST_F(WindowGeometry, OpenTwiceLeavesBothWindowsOpenAndKeepsTheSecond) {
  call(*mainObject, "open", R"({"url": "public/two.html"})");
  call(*mainObject, "open", R"({"url": "https://example.org/page"})");
  ASSERT_EQ(platform.windows.size(), 3u);
  for (HeadlessWindow* window : platform.windows) EXPECT_TRUE(window->isVisible());
  // A relative url is resolved to a file under the bundle's public folder, while the absolute one
  // further down is loaded as given.
  EXPECT_EQ(platform.windows[1]->headlessWebView().loads,
            std::vector<std::string>{"file://" +
                                     (delegate->bundle().publicPath() / "two.html").string()});
  EXPECT_EQ(platform.windows[2]->headlessWebView().loads,
            std::vector<std::string>{"https://example.org/page"});

  auto handle = std::dynamic_pointer_cast<bridge::OpaqueObject>(mainObject->windowController());
  ASSERT_NE(handle, nullptr);
  // The main window is not among the opened ones, so index 1 is the second window opened here,
  // although it is the third on the platform.
  EXPECT_EQ(std::any_cast<app::WindowController*>(handle->value()),
            delegate->windows().opened().at(1).get());
  // The script accessor and the C++ method give the same handle, not two handles on one
  // controller.
  EXPECT_EQ(callScript(*mainObject, "windowController").object(), handle);
}

TEST_F(WindowGeometry, MaximizeFillsTheVisibleFrameUntilTheWindowMoves) {
  Rect before{100, 100, 640, 480};
  mainWindow().setFrame(before);
  EXPECT_EQ(callScript(*mainObject, "isMaximized").number(), 0);
  callScript(*mainObject, "maximize");
  EXPECT_EQ(mainWindow().frame(), platform.headlessMainScreen.visible);
  EXPECT_EQ(callScript(*mainObject, "isMaximized").number(), 1);

  Rect visible = platform.headlessMainScreen.visible;
  // Only x is chosen freely; y is that of the visible frame. A small shift is enough to end the
  // maximised state, which follows from the frame and is not a stored flag.
  call(*mainObject, "move", R"({"x": 1, "y": )" + std::to_string(visible.y) + "}");
  EXPECT_EQ(callScript(*mainObject, "isMaximized").number(), 0);

  callScript(*mainObject, "restore");
  // Restore goes back past the move to the frame saved by maximize, 100, 100 with 640 by 480.
  EXPECT_EQ(mainWindow().frame(), before) << "the frame from before maximize";
}

TEST_F(WindowGeometry, RestoreBeforeAnyMaximizeChangesNothing) {
  mainWindow().setFrame({10, 20, 300, 200});
  // No frame has been saved yet, so restore must not apply an empty one.
  callScript(*mainObject, "restore");
  EXPECT_EQ(mainWindow().frame(), (Rect{10, 20, 300, 200}));
}

// The calls come from the second window's page, yet the main window has to change and the second
// must not.
TEST_F(WindowGeometry, TheMainWindowOperationsActOnTheMainWindowFromAnyWindow) {
  auto [second, secondObject] = openSecond();
  callScript(*secondObject, "minimize");
  callScript(*secondObject, "toggleFullscreen");
  EXPECT_TRUE(mainWindow().isMinimized());
  EXPECT_TRUE(mainWindow().isFullscreen());
  EXPECT_FALSE(second->isMinimized());
  EXPECT_FALSE(second->isFullscreen());

  callScript(*secondObject, "maximize");
  EXPECT_EQ(mainWindow().frame(), platform.headlessMainScreen.visible);
  // The question is about the main window too: the second window does not fill the screen, and the
  // answer is still 1.
  EXPECT_EQ(callScript(*secondObject, "isMaximized").number(), 1);
  EXPECT_NE(second->frame(), platform.headlessMainScreen.visible);
}

TEST_F(WindowGeometry, MoveAndResizeActOnTheCallersOwnWindow) {
  auto [second, secondObject] = openSecond();
  // Read after the second window has opened, so that any effect of opening is not mistaken for one
  // of the calls.
  Rect mainFrame = mainWindow().frame();
  call(*secondObject, "move", R"({"x": 5, "y": 6})");
  call(*secondObject, "resize", R"({"width": 400, "height": 300})");
  // The resize keeps the corner set by the move, so the frame combines both calls.
  EXPECT_EQ(second->frame(), (Rect{5, 6, 400, 300}));
  EXPECT_EQ(mainWindow().frame(), mainFrame);
}

TEST_F(WindowGeometry, WithoutAMainWindowNothingChanges) {
  mainWindow().setFrame({10, 10, 500, 400});
  // The window object outlives the closing and can still be called, but there is no main window
  // left for it to act on.
  mainWindow().close();  // closing hides the main window
  callScript(*mainObject, "minimize");
  callScript(*mainObject, "toggleFullscreen");
  callScript(*mainObject, "maximize");
  EXPECT_FALSE(mainWindow().isMinimized());
  EXPECT_FALSE(mainWindow().isFullscreen());
  EXPECT_EQ(mainWindow().frame(), (Rect{10, 10, 500, 400}));
  // The missing window counts as a zero frame, which differs from the visible frame of a real
  // screen.
  EXPECT_EQ(callScript(*mainObject, "isMaximized").number(), 0);
  // Without a screen the visible frame is zero as well, so the comparison turns true.
  platform.headlessMainScreen.present = false;
  EXPECT_EQ(callScript(*mainObject, "isMaximized").number(), 1) << "two zero frames are equal";
}

// Each request names a callback, which these operations must ignore.
TEST_F(WindowGeometry, NoOperationCallsAScriptCallback) {
  for (const char* name : {"move", "resize", "setMinsize", "setMaxsize"})
    call(*mainObject, name, R"({"callback": "cb", "width": 500, "height": 400})");
  for (const char* name : {"minimize", "toggleFullscreen", "maximize", "restore"})
    callScript(*mainObject, name);
  // The posted work is run before the check, so a callback that was merely delayed would be found
  // too.
  EXPECT_TRUE(test::callbackArguments(platform, mainWindow().headlessWebView()).empty());
}

}  // namespace
}  // namespace tavrin::window
