// The frame of the methods that answer through their callback.
#include "bridge/callback_method.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"
#include "tests/unit/window_fixture.h"

namespace tavrin::bridge {
namespace {

// Opens the expected log line, so a failure can be traced to the operation that was called.
constexpr const char* kOperation = "-[Probe answer:]";

class CallbackMethod : public ::testing::Test {
 protected:
  std::vector<Json> answers() {
    return test::callbackArguments(fixture.platform, *fixture.webView);
  }

  test::BridgeFixture fixture;
  // Built from the fixture's shell and web view, so it must stay declared after `fixture`: members
  // are initialised in declaration order.
  BridgeObjectContext context{fixture.shell, fixture.webView};
};

TEST_F(CallbackMethod, PostsWhatTheBodyReturnsToTheCallback) {
  log::SystemLogCapture log;
  Json seen;
  answerThroughCallback(context, kOperation, Argument::text(R"({"callback": "cb", "n": 2})"),
                        [&seen](const Json& arguments) -> std::optional<Json> {
                          seen = arguments;
                          return Json{{"success", true}, {"twice", arguments["n"].get<int>() * 2}};
                        });
  // The body is handed the whole parsed object, the callback's name included, and not just the
  // remaining arguments.
  EXPECT_EQ(seen, (Json{{"callback", "cb"}, {"n", 2}}));
  EXPECT_EQ(answers(), (std::vector<Json>{{{"success", true}, {"twice", 4}}}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(CallbackMethod, ABodyThatReturnsNothingStaysSilent) {
  log::SystemLogCapture log;
  answerThroughCallback(context, kOperation, Argument::text(R"({"callback": "cb"})"),
                        [](const Json&) -> std::optional<Json> { return std::nullopt; });
  // Checks the evaluated scripts as well as the decoded answers, so a script that did not decode
  // as a callback would also fail the test.
  EXPECT_TRUE(fixture.webView->evaluated.empty() && answers().empty());
  EXPECT_TRUE(log.lines().empty());
}

// Covers a failure inside the body and two that come before it: an argument that is not text, and
// a callback name that is not text.
TEST_F(CallbackMethod, AFailureIsLoggedWithTheCallersLineAndNothingIsPosted) {
  struct Case {
    const char* name;
    Argument argument;
    bool bodyThrows;
  };
  const Case cases[] = {
      {"the body throws", Argument::text(R"({"callback": "cb"})"), true},
      {"the argument is no text", Argument::number(1), false},
      {"the callback is no text", Argument::text(R"({"callback": 7})"), false},
  };
  for (const Case& each : cases) {
    // A new capture for each case, so that the count of one line below belongs to that case alone.
    log::SystemLogCapture caught;
    bool ran = false;
    auto body = [&](const Json&) -> std::optional<Json> {
      ran = true;
      if (each.bodyThrows) throw std::runtime_error("broken");
      return Json{{"success", true}};
    };
    // The log names the line of the answerThroughCallback call, so this must stay directly above
    // it; a line put between them would make the expected number wrong.
    int line = __LINE__ + 1;
    answerThroughCallback(context, kOperation, each.argument, body);
    EXPECT_TRUE(answers().empty()) << each.name;
    // The throwing case is the one with a usable argument, so it is also the one in which the body
    // may run at all.
    EXPECT_EQ(ran, each.bodyThrows) << each.name;
    std::vector<std::string> lines = caught.lines();
    ASSERT_EQ(lines.size(), 1u) << each.name;
    std::string expected =
        std::string(kOperation) + " [Line " + std::to_string(line) + "] error = ";
    EXPECT_NE(lines[0].find(expected), std::string::npos) << each.name << ": " << lines[0];
    // Only the thrown text is known here, so the other cases are checked up to "error = " and
    // their wording is left open.
    if (each.bodyThrows) {
      EXPECT_NE(lines[0].find("error = broken"), std::string::npos) << lines[0];
    }
  }
}

}  // namespace
}  // namespace tavrin::bridge
