// The context-menu settings object: its table, changes by item name, and the tag question.
#include "modules/web_menu_item_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/web_menu_item_settings_snapshot.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::modules {
namespace {

// Drives the settings object the way a page does, by looking up its methods by script name in the
// bridge class, so the exposed names are tested along with the behaviour.
class MenuItemSettings : public ::testing::Test {
 protected:
  MenuItemSettings() { makeSettings(); }
  bridge::ScriptResult call(std::string_view scriptName, bridge::Argument argument = {}) {
    // The argument list is a span over the by-value parameter, which lives until the call returns.
    // A method without parameters still receives one default-made argument.
    return settings->bridgeClass().callable(scriptName)->invoke(*settings, {&argument, 1});
  }
  bool enabled(int tag) {
    return call("isEnableWithMenutItemsTag_", bridge::Argument::number(tag)).number() != 0;
  }
  void set(std::string_view json) { call("setWebMenuItemsSettings", bridge::Argument::text(json)); }
  std::vector<int> enabledTags() {
    std::vector<int> tags;
    // The table covers tags 1 to 23, so this scan reaches one tag past it at either end.
    for (int tag = 0; tag <= 24; ++tag)
      if (enabled(tag)) tags.push_back(tag);
    return tags;
  }

  // Replaces the object with a fresh one, so that cases in a loop do not build on each other's
  // changes.
  void makeSettings() {
    settings = std::make_unique<WebMenuItemSettings>(
        bridge::BridgeObjectContext{fixture.shell, fixture.webView});
  }

  // Declared before the settings, because their context is made from its shell and web view; it is
  // also destroyed after them.
  test::BridgeFixture fixture;
  std::unique_ptr<WebMenuItemSettings> settings;
};

TEST_F(MenuItemSettings, StartsWithTwentyOneItemsOff) {
  bridge::ScriptResult table = call("getWebMenuItemsSettings");
  ASSERT_EQ(table.kind(), bridge::ScriptResult::Kind::Object);
  // A set, because the order of the fields is not part of the check.
  std::set<std::string> keys;
  for (const auto& field : table.object()->bridgeClass().fields()) {
    keys.insert(field.name);
    bridge::ScriptResult value = field.get(*table.object());
    EXPECT_EQ(value.kind(), bridge::ScriptResult::Kind::Number) << field.name;
    EXPECT_EQ(value.number(), 0) << field.name;
    EXPECT_FALSE(field.set) << "the page reads the table, it does not write it";
  }
  std::set<std::string> expected;
  // Tags 8 and 18 are left out of the run from 1 to 23, which leaves twenty-one.
  for (int tag : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23})
    expected.insert("tag" + std::to_string(tag));
  EXPECT_EQ(keys, expected);
  // Tags without a setting (Copy, adding a word to the dictionary, and unknown ones) are on.
  EXPECT_EQ(enabledTags(), (std::vector<int>{0, 8, 18, 24}));
  // An unknown tag is on however far it lies outside the table, also when negative.
  EXPECT_TRUE(enabled(2000));
  EXPECT_TRUE(enabled(-1));
}

TEST_F(MenuItemSettings, ChangesOnlyTheNamedItems) {
  struct Case {
    const char* argument;
    std::vector<int> enabled;  // of tags 0 to 24, after the argument
  };
  // The tags 0, 8, 18 and 24 have no setting and so appear in each list; a case adds to them what
  // it switched on, such as 13 for Cut. Values are read loosely: 2.5 and "yes" switch on, "0" does
  // not.
  const Case cases[] = {
      {R"({"WebMenuItemTagCut":true})", {0, 8, 13, 18, 24}},
      {R"({"WebMenuItemTagGoBack":1,"WebMenuItemTagReload":"yes"})", {0, 8, 9, 12, 18, 24}},
      {R"({"WebMenuItemTagGoBack":0})", {0, 8, 18, 24}},
      {R"({"WebMenuItemTagOpenWithDefaultApplication":2.5,"WebMenuItemTagStop":"0"})",
       {0, 8, 18, 23, 24}},
      // Not item names: lower case, an item without a setting, a settings key.
      {R"({"webmenuitemtagcut":true,"WebMenuItemTagCopy":false,"tag13":true})", {0, 8, 18, 24}},
      {R"(["WebMenuItemTagCut",true])", {0, 8, 18, 24}},
      {"not json", {0, 8, 18, 24}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.argument);
    makeSettings();
    set(each.argument);
    EXPECT_EQ(enabledTags(), each.enabled);
    // Names that are not known must not add entries to the table either.
    EXPECT_EQ(settings->settings().size(), 21u);
  }
}

// The value is stored unconverted and read as a boolean when the tag is asked about, so a value
// that cannot be read is accepted here and fails later.
TEST_F(MenuItemSettings, KeepsTheValueAsItCame) {
  set(R"({"WebMenuItemTagPaste":"on","WebMenuItemTagSearchWeb":{"nested":true}})");
  auto table = call("getWebMenuItemsSettings").object();
  bridge::ScriptResult paste = table->bridgeClass().visibleField("tag14")->get(*table);
  EXPECT_EQ(paste.kind(), bridge::ScriptResult::Kind::Text);
  EXPECT_EQ(paste.text(), "on");
  EXPECT_FALSE(enabled(14)) << "\"on\" does not read as true";

  // The capture starts after the question about tag 14, so the logged line comes from the object
  // value. The failure reaches the page as an answer that counts as off, not as an exception.
  log::SystemLogCapture log;
  EXPECT_FALSE(enabled(21)) << "an object is no truth value";
  EXPECT_TRUE(log.contains("-[WebMenuItemSettings isEnableWithMenutItemsTag:]"));
}

// Each call hands out a copy of the table as it stands: the first one still holds 0 for tag 13
// after the setting became 1.
TEST_F(MenuItemSettings, TheReturnedTableDoesNotFollowLaterChanges) {
  auto before = call("getWebMenuItemsSettings").object();
  set(R"({"WebMenuItemTagCut":true})");
  auto after = call("getWebMenuItemsSettings").object();
  EXPECT_EQ(before->bridgeClass().visibleField("tag13")->get(*before).number(), 0);
  EXPECT_EQ(after->bridgeClass().visibleField("tag13")->get(*after).number(), 1);
}

TEST_F(MenuItemSettings, AnArgumentThatIsNotTextIsLoggedAndChangesNothing) {
  log::SystemLogCapture log;
  call("setWebMenuItemsSettings", bridge::Argument::number(1));
  EXPECT_TRUE(log.contains("-[WebMenuItemSettings setWebMenuItemsSettings:]"));
  // A missing argument reads as an object without entries, so there is nothing to change.
  call("setWebMenuItemsSettings", bridge::Argument::none());
  EXPECT_EQ(enabledTags(), (std::vector<int>{0, 8, 18, 24}));
}

}  // namespace
}  // namespace tavrin::modules
