// The dock, sound and clipboard objects on the headless backend, and the launcher count that
// a badge label gives.
#include <gtest/gtest.h>

#include "app/bridge_registry.h"
#include "bridge/web_view_delegate.h"
#include "modules/app.h"
#include "modules/clipboard.h"
#include "modules/dock.h"
#include "modules/sound.h"
#include "platform/dock_tile.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::modules {
namespace {

using bridge::Argument;
using bridge::ScriptResult;

// The default argument lets a reading operation be called without a list, as in call(dock,
// "badge"). The vector is taken by value, so it can be moved on to the shared helper.
ScriptResult call(bridge::BridgeObject& object, std::string_view name,
                  std::vector<Argument> arguments = {}) {
  return test::callScriptOperation(object, name, std::move(arguments));
}

TEST(BadgeCount, AWholeNumberIsACountAndAnythingElseNone) {
  // The upper bound is exact: 9223372036854775807 is the largest std::int64_t and still counts,
  // while one more gives no count instead of a wrapped or clamped one. Leading zeros stay decimal,
  // so "0042" is 42 and not octal 34. A sign, a space or a trailing letter spoils the whole label;
  // no leading digits are kept.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"3", 3},
      {"0", 0},
      {"0042", 42},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"3.5", std::nullopt},
      {" 3", std::nullopt},
      {"12a", std::nullopt},
      {"new", std::nullopt},
  };
  for (const auto& [label, count] : cases) EXPECT_EQ(platform::badgeCount(label), count) << label;
}

class SmallModules : public ::testing::Test {
 protected:
  // A new context on each call, but over the same shell and web view, so several objects made in
  // one test share one platform and can see each other's effects.
  bridge::BridgeObjectContext context() { return {fixture.shell, fixture.webView}; }
  test::BridgeFixture fixture;
};

TEST_F(SmallModules, TheBadgeIsSetAndReadAsOperationAndAsProperty) {
  Dock dock(context());
  auto& tile = fixture.platform.dockTile();
  const bridge::BridgeClass::Field* property = dock.bridgeClass().visibleField("badge");
  // Both checks must stop the test, because the lines below call through this pointer and through
  // its setter.
  ASSERT_NE(property, nullptr);
  ASSERT_TRUE(property->set);

  EXPECT_TRUE(call(dock, "badge").isUndefined()) << "no badge yet";
  call(dock, "setBadge", {Argument::text("3")});
  EXPECT_EQ(call(dock, "badge").text(), "3");
  EXPECT_EQ(property->get(dock).text(), "3");

  property->set(dock, Argument::number(9));
  EXPECT_EQ(tile.badgeLabel(), "9") << "a number shows as its text";
  EXPECT_EQ(call(dock, "badge").text(), "9");

  call(dock, "setBadge", {Argument::text("")});
  EXPECT_TRUE(call(dock, "badge").isUndefined()) << "an empty text removes the badge";
  EXPECT_TRUE(property->get(dock).isUndefined());
  // The recorded labels show that the three changes reached the tile once each and in order, that
  // the reads in between added nothing, and that a removal is passed on as the empty text.
  EXPECT_EQ(tile.labels, (std::vector<std::string>{"3", "9", ""}));
}

TEST_F(SmallModules, EveryDockObjectShowsTheOneBadgeOfTheApplication) {
  Dock first(context());
  Dock second(context());
  call(first, "setBadge", {Argument::text("new")});
  // The label was set through the other object, so it cannot be held in the Dock that set it.
  EXPECT_EQ(call(second, "badge").text(), "new");
}

TEST_F(SmallModules, PlayFindsTheFileInTheBundlesResources) {
  platform::Bundle bundle = test::makeBundle(fixture.folder.path() / "sounds", Json::object(),
                                             {{"sounds/ding.wav", "RIFF"}});
  // A shell of its own ties the Sound to the bundle made here. Platform, preferences and queue
  // stay the fixture's, so the played files are still recorded by fixture.platform's player.
  bridge::ShellContext shell{fixture.platform, bundle, fixture.preferences, fixture.eventQueue};
  Sound sound({shell, fixture.webView});
  auto& player = fixture.platform.soundPlayer();
  call(sound, "play", {Argument::text("public/sounds/ding.wav")});
  call(sound, "play", {Argument::text("public/sounds/ding.wav")});
  call(sound, "play", {Argument::text("public/sounds/missing.wav")});
  call(sound, "play", {Argument::text("")});
  call(sound, "play", {Argument::none()});
  // The script's path begins with "public/", which stands for the bundle's public folder, so
  // "public/sounds/ding.wav" becomes publicPath()/sounds/ding.wav.
  auto expected = bundle.publicPath() / "sounds" / "ding.wav";
  EXPECT_EQ(player.files, (std::vector<std::filesystem::path>{expected, expected}))
      << "each call plays; a missing file plays nothing";
}

TEST_F(SmallModules, PlaySystemAsksForTheThemeSound) {
  Sound sound(context());
  call(sound, "playSystem", {Argument::text("bell")});
  // An empty name is dropped before it reaches the player. An unknown one is passed on, since
  // Sound does not judge which names the theme has.
  call(sound, "playSystem", {Argument::text("")});
  call(sound, "playSystem", {Argument::text("no-such-sound")});
  EXPECT_EQ(fixture.platform.soundPlayer().systemSounds,
            (std::vector<std::string>{"bell", "no-such-sound"}));
}

TEST_F(SmallModules, CopyThenPasteGivesTheTextBack) {
  Clipboard clipboard(context());
  EXPECT_EQ(call(clipboard, "paste").text(), "") << "an empty clipboard";
  call(clipboard, "copy", {Argument::text("first")});
  // The second copy must replace the first, and the newline and the three-byte UTF-8 character
  // must come back unchanged.
  call(clipboard, "copy", {Argument::text("line 1\nline 2 \xe2\x9c\x93")});
  EXPECT_EQ(call(clipboard, "paste").text(), "line 1\nline 2 \xe2\x9c\x93");
  // From here the pasteboard has content but no text, so the text copied before must not show
  // through.
  fixture.platform.pasteboard().holdPictureOnly();
  EXPECT_EQ(call(clipboard, "paste").text(), "") << "a picture is no text";
}

TEST_F(SmallModules, TheRootObjectMakesTheFourAndExposesOnlyTheDocksField) {
  bridge::WebViewDelegate delegate(fixture.shell, fixture.webView, app::applicationBridgeObjects());
  delegate.webViewDidClearWindowObject();
  // The cast gives null both for a name that has no object and for an object of another type, so
  // each of these lines checks the name and the type together.
  EXPECT_TRUE(std::dynamic_pointer_cast<Sound>(delegate.object("sound")));
  EXPECT_TRUE(std::dynamic_pointer_cast<Dock>(delegate.object("dock")));
  EXPECT_TRUE(std::dynamic_pointer_cast<App>(delegate.object("app")));
  EXPECT_TRUE(std::dynamic_pointer_cast<Clipboard>(delegate.object("clipboard")));
  EXPECT_FALSE(delegate.object("dock")->isKeyExcludedFromWebScript("badge"));
  for (const char* property : {"sound", "clipboard"})
    EXPECT_TRUE(delegate.object(property)->bridgeClass().fields().empty()) << property;
}

}  // namespace
}  // namespace tavrin::modules
