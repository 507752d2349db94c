// The argument and callback conventions of bridge methods, and the size text.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#include "bridge/util_tool.h"
#include "platform/log.h"
#include "tests/unit/bridge_fixture.h"

namespace tavrin::bridge {
namespace {

TEST(SizeText, FollowsTheStepsOfTheSizeRule) {
  struct Case {
    std::uint64_t size;
    bool si;
    const char* text;
  };
  // A unit gives way to the next only once it is exceeded: 1048576 is still 1024.0KB, and one byte
  // more is 1.0MB. Nothing shows as less than 0.1KB, although 50 / 1024 would round to 0.0. With
  // si the step is 1000 instead of 1024, so the largest 64-bit size reads 18.4EB rather than
  // 16.0EB.
  const Case cases[] = {
      {0, false, "0.1KB"},       {50, false, "0.1KB"},
      {1023, false, "1.0KB"},    {1024, false, "1.0KB"},
      {1536, false, "1.5KB"},    {1048576, false, "1024.0KB"},
      {1048577, false, "1.0MB"}, {std::numeric_limits<std::uint64_t>::max(), false, "16.0EB"},
      {999, true, "1.0KB"},      {1000000, true, "1000.0KB"},
      {1500000, true, "1.5MB"},  {std::numeric_limits<std::uint64_t>::max(), true, "18.4EB"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(UtilTool::getFileSizeString(each.size, each.si), each.text)
        << each.size << " si " << each.si;
}

TEST(ArgumentsAsJson, WritesAnyValueAsOneLine) {
  struct Case {
    Json value;
    const char* text;
  };
  // Entries keep the order they were given in, success before list, and a line break inside a text
  // is escaped, so the output stays on one line.
  const Case cases[] = {
      {Json(nullptr), "null"},
      {Json("say \"hi\""), R"("say \"hi\"")"},
      {Json(5), "5"},
      {Json::object(), "{}"},
      {Json::array({1, "two", true}), R"([1,"two",true])"},
      {Json{{"success", true}, {"list", {1, 2}}}, R"({"success":true,"list":[1,2]})"},
      {Json("line\nbreak"), R"("line\nbreak")"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(UtilTool::argumentsAsJSON(each.value), each.text);
    // The second argument makes no difference to the text for any of these values.
    EXPECT_EQ(UtilTool::argumentsAsJSON(each.value, true), each.text);
  }
}

TEST(ArgumentsAsJson, ATextThatIsNotUtf8KeepsItsPlaceAndTheRestOfTheValue) {
  Json notUtf8 = {{"files", {"a.txt", std::string("b\xff\xfe.txt")}}, {"success", true}};
  // The two bad bytes become one U+FFFD each. The raw string holds the escapes as typed; parsing
  // and dumping it again yields the characters in the form the library writes them.
  const char* text = R"({"files":["a.txt","b\uFFFD\uFFFD.txt"],"success":true})";
  EXPECT_EQ(UtilTool::argumentsAsJSON(notUtf8), Json::parse(text).dump());
  EXPECT_EQ(UtilTool::callbackScript("cb", notUtf8), "cb(" + Json::parse(text).dump() + ");");
}

TEST(ArgumentObject, OnlyAJsonObjectGivesEntries) {
  struct Case {
    Argument argument;
    Json object;
  };
  // Text that is not exactly one JSON object reads as an object without entries instead of
  // failing, also when a valid object is followed by more text. A missing argument counts the
  // same.
  const Case cases[] = {
      {Argument::text("{}"), Json::object()},
      {Argument::text(R"({"callback":"cb","n":1})"), Json{{"callback", "cb"}, {"n", 1}}},
      {Argument::text("[1,2]"), Json::object()},
      {Argument::text("not json"), Json::object()},
      {Argument::text(R"("text")"), Json::object()},
      {Argument::text("5"), Json::object()},
      {Argument::text(""), Json::object()},
      {Argument::text(R"({"a":1} trailing)"), Json::object()},
      {Argument::none(), Json::object()},
  };
  for (const Case& each : cases) EXPECT_EQ(UtilTool::argumentObject(each.argument), each.object);
}

// Unlike unreadable text, an argument of another kind throws, so a method that calls this has to
// expect ConversionError.
TEST(ArgumentObject, AnArgumentThatIsNotTextIsAFailureOfTheMethod) {
  EXPECT_THROW(UtilTool::argumentObject(Argument::number(3)), ConversionError);
  EXPECT_THROW(UtilTool::argumentObject(Argument::opaque()), ConversionError);
}

TEST(CallbackScript, PutsTheCallbackVerbatimBeforeTheJson) {
  EXPECT_EQ(UtilTool::callbackScript("cb", Json{{"success", true}}), R"(cb({"success":true});)");
  EXPECT_EQ(UtilTool::callbackScript("a.b.handler", Json{{"success", false}}),
            R"(a.b.handler({"success":false});)");
  EXPECT_EQ(UtilTool::callbackScript("cb", Json(nullptr)), "cb(null);");
}

// The queue is a reference into the platform that the fixture owns, so it has to be declared after
// it.
class Callbacks : public ::testing::Test {
 protected:
  test::BridgeFixture fixture;
  platform::headless::HeadlessMainQueue& queue = fixture.platform.queue();
};

TEST_F(Callbacks, AreEvaluatedLaterInPostingOrder) {
  UtilTool::postCallback(queue, fixture.webView, "first", Json{{"success", true}});
  UtilTool::postCallback(queue, fixture.webView, "second", Json{{"success", false}});
  EXPECT_TRUE(fixture.webView->evaluated.empty()) << "never inside the call";
  // Posted callbacks wait in the headless queue until it is drained, which lets the test look at
  // the state before and after.
  queue.drain();
  EXPECT_EQ(
      fixture.webView->evaluated,
      (std::vector<std::string>{R"(first({"success":true});)", R"(second({"success":false});)"}));
}

TEST_F(Callbacks, MayBePostedFromAnyThread) {
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) UtilTool::postCallback(queue, fixture.webView, "cb", Json(i));
  });
  // Joining first means that all 100 posts are in the queue before the drain, so the count is
  // exact and the order is the worker's own.
  worker.join();
  queue.drain();
  ASSERT_EQ(fixture.webView->evaluated.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(fixture.webView->evaluated[i], "cb(" + std::to_string(i) + ");");
}

TEST_F(Callbacks, AnEmptyCallbackOrAGoneWebViewEvaluatesNothing) {
  UtilTool::postCallback(queue, fixture.webView, "", Json{{"success", true}});
  std::weak_ptr<platform::WebView> gone;
  {
    // The view dies at the end of this block, after the post but before the drain, and leaves the
    // weak pointer expired.
    auto shortLived = std::make_shared<platform::headless::HeadlessWebView>();
    gone = shortLived;
    UtilTool::postCallback(queue, gone, "cb", Json{{"success", true}});
  }
  // The one entry belongs to the view that has gone: the empty callback was never queued. The
  // entry still runs, but finds no view to evaluate in.
  EXPECT_EQ(queue.drain(), 1u) << "posted while the view lived";
  EXPECT_TRUE(fixture.webView->evaluated.empty());
  UtilTool::postCallback(queue, gone, "cb", Json{{"success", true}});
  EXPECT_EQ(queue.pendingCount(), 0u) << "nothing is posted for a view that has gone";
}

}  // namespace
}  // namespace tavrin::bridge
