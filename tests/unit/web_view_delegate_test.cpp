// Making and keeping the bridge objects of a script root object.
#include "bridge/web_view_delegate.h"

#include <gtest/gtest.h>

#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

// Builds a table of ten factories that record each object they make, and the view it was made for,
// in the order of making. The declared order and the ranks differ in one place: clipboard is
// declared after app and window but ranks before them.
class Installation : public ::testing::Test {
 protected:
  Installation() {
    // The fields in the order the root declares them, ranked in the order they are made.
    const std::pair<const char*, int> fields[] = {
        {"sound", 1},
        {"dock", 2},
        {"growl", 3},
        {"notice", 4},
        {"path", 5},
        {"app", 7},
        {"window", 8},
        {"clipboard", 6},
        {"menuitems_settings", 9},
        {"binaryFileWriter", 10},
    };
    std::vector<BridgeObjectFactory> factories;
    for (const auto& [property, rank] : fields) {
      BridgeObjectFactory factory;
      factory.property = property;
      factory.creationRank = rank;
      // The name is copied into the closure because the loop variable is gone by the time a
      // delegate calls it. The record goes through this, so the table must not be used after the
      // fixture.
      factory.make = [this, name = std::string(property)](const BridgeObjectContext& context) {
        made.push_back(name);
        // Kept as a bare pointer for comparing identities; it does not keep the view alive.
        madeWithView.push_back(context.webView.lock().get());
        return test::makeEcho(context);
      };
      // The flag is read through this at each installation, so a test can flip it between two of
      // them. The other factories set no condition.
      if (factory.property == "notice") factory.available = [this] { return noticeAvailable; };
      factories.push_back(std::move(factory));
    }
    // One table serves several delegates: it holds the recipes, while each delegate keeps the
    // objects made from them.
    table = std::make_shared<BridgeObjectTable>(std::move(factories));
  }

  test::BridgeFixture fixture;
  std::shared_ptr<BridgeObjectTable> table;
  std::vector<std::string> made;
  std::vector<platform::WebView*> madeWithView;
  bool noticeAvailable = true;
};

TEST_F(Installation, MakesTheObjectsOnceInCreationOrder) {
  WebViewDelegate delegate(fixture.shell, fixture.webView, table);
  EXPECT_TRUE(made.empty()) << "nothing before the first installation";
  delegate.webViewDidClearWindowObject();
  // The order follows the ranks, with clipboard (6) before app (7) and window (8).
  EXPECT_EQ(made,
            (std::vector<std::string>{"sound", "dock", "growl", "notice", "path", "clipboard",
                                      "app", "window", "menuitems_settings", "binaryFileWriter"}));
  for (platform::WebView* view : madeWithView) EXPECT_EQ(view, fixture.webView.get());

  // Held across two more clears of the window object, to show that the same object stays and not
  // merely an equal one.
  auto window = delegate.object("window");
  delegate.webViewDidClearWindowObject();
  delegate.webViewDidClearWindowObject();
  EXPECT_EQ(made.size(), 10u) << "reloads keep the objects";
  EXPECT_EQ(delegate.object("window"), window);
}

// An object that could not be made is not remembered as missing; the next installation tries it
// again.
TEST_F(Installation, AnUnavailableObjectIsAskedForAgainNextTime) {
  noticeAvailable = false;
  WebViewDelegate delegate(fixture.shell, fixture.webView, table);
  delegate.webViewDidClearWindowObject();
  EXPECT_EQ(delegate.object("notice"), nullptr);
  EXPECT_NE(delegate.object("binaryFileWriter"), nullptr) << "the others are all there";
  noticeAvailable = true;
  delegate.webViewDidClearWindowObject();
  EXPECT_NE(delegate.object("notice"), nullptr);
  // Nine objects from the first round and one from the second: those already there were not made
  // again.
  EXPECT_EQ(made.size(), 10u);
  EXPECT_EQ(made.back(), "notice");
}

TEST_F(Installation, EachWindowHasItsOwnObjects) {
  auto otherView = std::make_shared<platform::headless::HeadlessWebView>();
  WebViewDelegate first(fixture.shell, fixture.webView, table);
  WebViewDelegate second(fixture.shell, otherView, table);
  first.webViewDidClearWindowObject();
  second.webViewDidClearWindowObject();
  // Ten for each delegate, although both use the same table.
  EXPECT_EQ(made.size(), 20u);
  EXPECT_NE(first.object("window"), second.object("window"));
  // The second delegate installed last, so the last object made must belong to its view.
  EXPECT_EQ(madeWithView.back(), otherView.get());
}

TEST_F(Installation, TheRootShowsItsFieldsAndOffersNoOperation) {
  WebViewDelegate delegate(fixture.shell, fixture.webView, table);
  const BridgeClass& root = delegate.bridgeClass();
  EXPECT_TRUE(root.operations().empty());
  std::vector<std::string> names;
  for (const auto& field : root.fields()) names.push_back(field.name);
  // The fields keep the declared order, not the ranks, so clipboard comes after window here.
  // requestedWindow comes last and has no factory.
  EXPECT_EQ(names, (std::vector<std::string>{"sound", "dock", "growl", "notice", "path", "app",
                                             "window", "clipboard", "menuitems_settings",
                                             "binaryFileWriter", "requestedWindow"}));
  EXPECT_FALSE(delegate.isKeyExcludedFromWebScript("window"));
  EXPECT_TRUE(delegate.isSelectorExcludedFromWebScript("webViewDidClearWindowObject"));

  delegate.webViewDidClearWindowObject();
  EXPECT_EQ(root.visibleField("window")->get(delegate).object(), delegate.object("window"));
  // Undefined until the delegate is given one, also after an installation.
  EXPECT_TRUE(root.visibleField("requestedWindow")->get(delegate).isUndefined());
  auto opened = test::makeEcho(delegate.context());
  delegate.setRequestedWindow(opened);
  // The field hands out the very object that was set, without wrapping or copying it.
  EXPECT_EQ(root.visibleField("requestedWindow")->get(delegate).object(), opened);
}

}  // namespace
}  // namespace tavrin::bridge
