// Script names and the exposure answers of a bridge class, and calls through its table.
#include "bridge/bridge_class.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bridge/script_name.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

// Each underscore of the selector gets its own dollar, and only then does each colon become a bare
// underscore. With the steps swapped, the underscores made from colons would get dollars too. So
// "setServices_libCallbackObj:" first becomes "setServices$_libCallbackObj:" and then
// "setServices$_libCallbackObj_", where the dollar still tells an original underscore from a
// colon.
TEST(DefaultScriptName, PutsADollarBeforeUnderscoresThenTurnsColonsIntoUnderscores) {
  const std::pair<const char*, const char*> cases[] = {
      {"services_libCallbackObj", "services$_libCallbackObj"},
      {"setServices_libCallbackObj:", "setServices$_libCallbackObj_"},
      {"_autoAddToRecentDocumentController:mustWritable:",
       "$_autoAddToRecentDocumentController_mustWritable_"},
      {"__copyFileOrDir:withProcessType:", "$_$_copyFileOrDir_withProcessType_"},
      {"dragDropViewFileList:withView:", "dragDropViewFileList_withView_"},
      {"openColorSelectDialog:", "openColorSelectDialog_"},
      {"setWindowController:", "setWindowController_"},
      {"printInfo", "printInfo"},
      {"minimize", "minimize"},
  };
  for (const auto& [selector, name] : cases)
    EXPECT_EQ(defaultScriptName(selector), name) << selector;
}

class Exposure : public ::testing::Test {
 protected:
  test::BridgeFixture fixture;
  // Must stay declared after the fixture: members are initialized in declaration order, and this
  // initializer reads the fixture's shell and web view.
  std::shared_ptr<test::EchoObject> echo = test::makeEcho({fixture.shell, fixture.webView});

  // Takes the script name, not the selector, so "twice:" is called here as "twice_". Leaving out
  // the arguments calls with an empty list.
  ScriptResult call(std::string_view name, std::vector<Argument> arguments = {}) {
    return test::callScriptOperation(*echo, name, std::move(arguments));
  }
};

TEST_F(Exposure, AnswersTheThreeQuestionsFromTheTable) {
  EXPECT_FALSE(echo->isSelectorExcludedFromWebScript("echo:"));
  EXPECT_FALSE(echo->isSelectorExcludedFromWebScript("twice:"));
  EXPECT_TRUE(echo->isSelectorExcludedFromWebScript("secret"));
  // Exclusion is the default: a selector the table does not know is answered as excluded, not as
  // an error.
  EXPECT_TRUE(echo->isSelectorExcludedFromWebScript("notListed:"));
  EXPECT_TRUE(echo->isSelectorExcludedFromWebScript("initWithWebView:"));
  EXPECT_TRUE(echo->isSelectorExcludedFromWebScript("dealloc"));

  EXPECT_EQ(echo->webScriptNameForSelector("echo:"), "echo");
  // No value means that the table sets no name of its own, so the default applies: "twice:" is
  // reached as "twice_".
  EXPECT_EQ(echo->webScriptNameForSelector("twice:"), std::nullopt) << "keeps its default name";

  EXPECT_FALSE(echo->isKeyExcludedFromWebScript("counter"));
  EXPECT_TRUE(echo->isKeyExcludedFromWebScript("self"));
}

TEST_F(Exposure, ReachesOperationsByTableNameOrDefaultName) {
  const BridgeClass& table = echo->bridgeClass();
  EXPECT_NE(table.callable("echo"), nullptr);
  // A name given in the table replaces the default one instead of adding to it, so "echo:" answers
  // to "echo" alone.
  EXPECT_EQ(table.callable("echo_"), nullptr);
  EXPECT_NE(table.callable("twice_"), nullptr);
  EXPECT_NE(table.callable("self$_object"), nullptr);
  EXPECT_EQ(table.callable("secret"), nullptr);
}

TEST_F(Exposure, ATableThatContradictsItselfIsRejected) {
  // Only the building of the table is tested, so no Plain is ever created and its bridgeClass() is
  // never called.
  struct Plain : BridgeObject {
    const BridgeClass& bridgeClass() const override { throw std::logic_error("unused"); }
    void one(double) {}
    void two(double, double) {}
  };
  // The colons are counted against the method's parameters: "one" has none for one double, and
  // "two:" below has one for two.
  EXPECT_THROW(ExposureOf<Plain>("Plain").operation("one", &Plain::one), std::logic_error)
      << "the selector must name the method's arguments";
  EXPECT_THROW(ExposureOf<Plain>("Plain").operation("two:", &Plain::two), std::logic_error);
  EXPECT_THROW(
      ExposureOf<Plain>("Plain").operation("one:", &Plain::one).operation("one:", &Plain::one),
      std::logic_error);
  // The selectors differ, but "one:" gets "one_" by default and "x:" asks for the same name
  // explicitly.
  EXPECT_THROW(ExposureOf<Plain>("Plain")
                   .operation("one:", &Plain::one)
                   .operation("x:", &Plain::one, "one_"),
               std::logic_error)
      << "two operations under one script name";
  // One colon fits the one parameter, so it is the selector itself that is refused here.
  EXPECT_THROW(ExposureOf<Plain>("Plain").operation("initWithWebView:", &Plain::one),
               std::logic_error);
}

TEST_F(Exposure, ConvertsArgumentsAsTheScriptDelivers) {
  // The text that comes back shows the kind the argument arrived as; a number comes back as a
  // number.
  EXPECT_EQ(call("echo", {Argument::text("hi")}).text(), "text:hi");
  EXPECT_EQ(call("echo", {Argument::number(2.5)}).number(), 2.5);
  EXPECT_EQ(call("echo", {Argument::none()}).text(), "none");
  EXPECT_EQ(call("echo", {}).text(), "none") << "a missing argument is none";
  EXPECT_EQ(call("echo", {Argument::opaque()}).text(), "opaque");
  EXPECT_EQ(call("echo", {Argument::opaque(echo)}).text(), "object");

  EXPECT_EQ(call("twice_", {Argument::text(" 21 ")}).number(), 42) << "text is read as a number";
  // For a number parameter none counts as 0, while unreadable text and opaque values become NaN.
  // None of these throws.
  EXPECT_EQ(call("twice_", {Argument::none()}).number(), 0);
  EXPECT_TRUE(std::isnan(call("twice_", {Argument::text("abc")}).number()));
  EXPECT_TRUE(std::isnan(call("twice_", {Argument::opaque()}).number()));

  EXPECT_EQ(call("same_", {Argument::opaque(echo)}).number(), 1);
  // Whatever is not the expected object gives 0 without an error, unlike the text parameter below,
  // which throws on a number.
  EXPECT_EQ(call("same_", {Argument::none()}).number(), 0);
  EXPECT_EQ(call("same_", {Argument::text("x")}).number(), 0);
  EXPECT_EQ(call("same_", {Argument::opaque()}).number(), 0);
  EXPECT_THROW(call("fail_", {Argument::number(1)}), ScriptError)
      << "text parameter given a number";
}

TEST_F(Exposure, ConvertsResultsToScriptValues) {
  ScriptResult text = call("text");
  EXPECT_EQ(text.kind(), ScriptResult::Kind::Text);
  EXPECT_EQ(text.text(), "plain");

  // A truth value reaches the script as the number 1 or 0.
  ScriptResult truth = call("isPositive_", {Argument::number(3)});
  EXPECT_EQ(truth.kind(), ScriptResult::Kind::Number);
  EXPECT_EQ(truth.number(), 1);
  EXPECT_EQ(call("isPositive_", {Argument::number(-3)}).number(), 0);

  ScriptResult list = call("names");
  ASSERT_EQ(list.kind(), ScriptResult::Kind::List);
  // Stops the test here if the list is short, since items()[1] below needs two entries.
  ASSERT_EQ(list.items().size(), 2u);
  EXPECT_EQ(list.items()[1].text(), "b");

  EXPECT_TRUE(call("nothing").isUndefined());
  ScriptResult object = call("self$_object");
  ASSERT_EQ(object.kind(), ScriptResult::Kind::Object);
  // The result holds the very same object, not a copy.
  EXPECT_EQ(object.object(), echo);
}

TEST_F(Exposure, JsonValuesReturnedDirectly) {
  EXPECT_EQ(jsonResult(Json(true)).number(), 1);
  EXPECT_EQ(jsonResult(Json("t")).text(), "t");
  EXPECT_TRUE(jsonResult(Json(nullptr)).isUndefined());
  EXPECT_EQ(jsonResult(Json::array({1, "x"})).items().size(), 2u);
  EXPECT_EQ(jsonResult(Json{{"k", 1}}).kind(), ScriptResult::Kind::Object)
      << "a dictionary stays opaque";
}

TEST_F(Exposure, FieldsReadAndAssign) {
  const BridgeClass::Field* counter = echo->bridgeClass().visibleField("counter");
  ASSERT_NE(counter, nullptr);
  // Assignment converts as a call's arguments do: the text "7" is stored as the number 7.
  counter->set(*echo, Argument::text("7"));
  EXPECT_EQ(echo->counter, 7);
  EXPECT_EQ(counter->get(*echo).number(), 7);
  const BridgeClass::Field* label = echo->bridgeClass().visibleField("label");
  ASSERT_NE(label, nullptr);
  // Code that assigns fields has to test the setter first, since a visible field may lack one.
  EXPECT_FALSE(label->set) << "a getter-only field cannot be assigned";
  EXPECT_EQ(label->get(*echo).text(), "echo");
}

}  // namespace
}  // namespace tavrin::bridge
