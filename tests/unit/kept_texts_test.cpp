// The ledger of texts a web process keeps for later callbacks, and the echo that refers to
// them: what goes out with a call's answer, what a callback sends, the bound, and the text
// sent as it stands whenever the connection that keeps it is not the page's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/argument.h"
#include "bridge/echo_text.h"
#include "bridge/kept_texts.h"
#include "bridge/page_scripts.h"
#include "channel/wire_reader.h"
#include "platform/headless/headless_platform.h"

namespace tavrin::bridge {
namespace {

// One evaluate call as the page's side would receive it, with the slices already decoded.
struct Sent {
  std::uint64_t pageId;
  std::string script;
  std::vector<KeptSlice> slices;
};

// Stands in for the connection to a web process. Clearing `open` makes each later call report
// failure, though scripts are still recorded.
class RecordingSink : public ScriptSink {
 public:
  bool evaluate(std::uint64_t pageId, std::string_view script,
                std::string_view keptSlices) override {
    // The slices arrive as a 32-bit count followed by three 64-bit numbers for each: id, start and
    // length. A script without slices comes with no bytes at all, not with a count of zero, so the
    // count is read only from non-empty input. The check after the loop catches both truncated and
    // surplus bytes.
    WireReader in(keptSlices);
    std::vector<KeptSlice> slices;
    if (!keptSlices.empty())
      for (std::uint32_t count = in.u32(); count > 0; --count) {
        KeptSlice slice;
        slice.id = in.u64();
        slice.start = in.u64();
        slice.length = in.u64();
        slices.push_back(slice);
      }
    EXPECT_TRUE(in.ok() && in.atEnd());
    sent.push_back(Sent{pageId, std::string(script), slices});
    return open;
  }
  bool grant(std::uint64_t, std::string_view) override { return open; }
  std::vector<Sent> sent;
  bool open = true;
};

// The (argument index, id) pairs that follow a call's answer.
std::vector<std::pair<std::uint32_t, std::uint64_t>> requestsOf(KeptTexts& kept) {
  WireWriter reply;
  kept.writeRequests(reply);
  std::vector<std::pair<std::uint32_t, std::uint64_t>> pairs;
  // With nothing requested, not even a count is written, so there is nothing to decode.
  if (reply.size() == 0) return pairs;
  WireReader in(reply.bytes());
  for (std::uint32_t count = in.u32(); count > 0; --count) {
    // Read in a statement of its own, because the order in which function arguments are evaluated
    // is unspecified and the index precedes the id on the wire.
    std::uint32_t index = in.u32();
    pairs.emplace_back(index, in.u64());
  }
  EXPECT_TRUE(in.ok() && in.atEnd());
  return pairs;
}

class KeptTextsTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<KeptTexts> kept = std::make_shared<KeptTexts>(sink);
};

// Follows one id through its whole life: requested, carried by an answer, used by one callback,
// and finally released by unkept. Calling requestsOf plays the part of sending the answer, which
// is what turns a request into a kept text.
TEST_F(KeptTextsTest, AKeptTextIsUsedOnceAndCountsUntilTheWebProcessLetsGo) {
  std::uint64_t id = kept->request(1, 100).value();
  EXPECT_FALSE(kept->isKept(id)) << "kept only once the answer carries the request";
  EXPECT_EQ(requestsOf(*kept), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, id}}));
  EXPECT_TRUE(requestsOf(*kept).empty()) << "a request goes with one answer only";
  ASSERT_TRUE(kept->isKept(id));

  EXPECT_TRUE(kept->evaluate(7, "cb(arguments[0]);", KeptSlice{id, 3, 4}));
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0].script, "cb(arguments[0]);");
  ASSERT_EQ(sink->sent[0].slices.size(), 1u);
  EXPECT_EQ(sink->sent[0].slices[0].start, 3u);
  EXPECT_EQ(sink->sent[0].slices[0].length, 4u);
  EXPECT_FALSE(kept->evaluate(7, "again", KeptSlice{id, 0, 1})) << "used up";
  // Letting go after use sends no second message, yet the entry still counts. Only unkept, the web
  // process's own word, brings the size down to 0.
  kept->letGo(7, id);
  EXPECT_EQ(sink->sent.size(), 1u) << "a used text is let go by the web process itself";
  EXPECT_EQ(kept->size(), 1u);
  kept->unkept(id);
  EXPECT_EQ(kept->size(), 0u);
}

// There are three ways to end without a callback. Letting go before an answer removes the request
// silently, dropRequests discards those still waiting, and letting go of a text already kept needs
// a message to the web process.
TEST_F(KeptTextsTest, WhatIsNotUsedIsWithdrawnOrLetGo) {
  std::uint64_t withdrawn = kept->request(0, 10).value();
  std::uint64_t failed = kept->request(1, 10).value();
  kept->letGo(7, withdrawn);
  EXPECT_EQ(requestsOf(*kept), (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, failed}}));
  EXPECT_TRUE(sink->sent.empty()) << "a withdrawn request needs no word to the web process";

  std::uint64_t dropped = kept->request(0, 10).value();
  kept->dropRequests();
  EXPECT_TRUE(requestsOf(*kept).empty());
  EXPECT_FALSE(kept->isKept(dropped));

  kept->letGo(7, failed);
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0].script, "") << "only lets go";
  ASSERT_EQ(sink->sent[0].slices.size(), 1u);
  EXPECT_EQ(sink->sent[0].slices[0].id, failed);
  // Only `failed` still counts, as the web process has not yet confirmed it. The withdrawn and
  // dropped requests never reached it and free their places at once.
  EXPECT_EQ(kept->size(), 1u);
}

// The bound covers everything the web process may still hold, so neither sending the requests nor
// using the texts makes room. One unkept call frees exactly the place that the next request takes.
TEST_F(KeptTextsTest, TheBoundHoldsUntilTheWebProcessLetsGo) {
  std::vector<std::uint64_t> ids;
  for (size_t i = 0; i < KeptTexts::kMaxTexts; ++i) ids.push_back(kept->request(0, 1).value());
  EXPECT_FALSE(kept->request(0, 1));
  requestsOf(*kept);
  for (std::uint64_t id : ids) kept->evaluate(1, "x", KeptSlice{id, 0, 1});
  EXPECT_FALSE(kept->request(0, 1)) << "sent is not yet let go";
  kept->unkept(ids[0]);
  EXPECT_TRUE(kept->request(0, 1));

  // A new ledger with no texts isolates the byte bound. One byte over is refused and takes nothing
  // from the allowance, exactly kMaxBytes fits, and then even a single byte is too much.
  KeptTexts fresh(sink);
  EXPECT_FALSE(fresh.request(0, KeptTexts::kMaxBytes + 1));
  EXPECT_TRUE(fresh.request(0, KeptTexts::kMaxBytes));
  EXPECT_FALSE(fresh.request(0, 1));
}

// An argument as the dispatcher hands it over, and the echo of a slice of it.
class EchoTextTest : public KeptTextsTest {
 protected:
  // The non-ASCII letters stand before the long value on purpose, so that its offset in bytes
  // differs from its offset in the page's units.
  std::string text = std::string("{\"filePath\":\"/\u00fc\U0001F600\",\"base64String\":\"") +
                     std::string(2 << 20, 'Q') + "\",\"callback\":\"cb\"}";
  ArgumentOrigin origin{kept, 7, 0};
  // Built from `text` and `origin`, so it must stay declared after both: members are initialised
  // in the order of declaration.
  Argument argument = Argument::text(text, &origin);
  // A view into `text` itself, not a copy. The run of Q is found by its first three letters, which
  // occur nowhere earlier in the text.
  std::string_view base64() const {
    std::string_view whole(text);
    size_t start = whole.find("QQQ");
    return whole.substr(start, 2 << 20);
  }
  platform::headless::HeadlessWebView view;
};

TEST_F(EchoTextTest, TheCallbackRefersToTheSliceInThePagesUnits) {
  std::optional<EchoText> echo = EchoText::keep(argument, base64(), "app.done");
  ASSERT_TRUE(echo);
  // Carries the request out with an answer, without which the text would not count as kept and the
  // callback could not refer to it.
  auto pairs = requestsOf(*kept);
  ASSERT_EQ(pairs.size(), 1u);
  PageScripts scripts;
  scripts.attach(sink, 7);
  echo->settle();
  echo->evaluate(view, &scripts, "app.done({\"k\":", "});");
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0].script, "app.done({\"k\":arguments[0]});");
  // The start is in UTF-16 units: the first letter takes one and the second a surrogate pair, so
  // 14 + 3 + 18 = 35. In UTF-8 the same letters take 2 + 4 bytes, which would give 38. The slice
  // itself is plain ASCII, so its length is the same either way.
  ASSERT_EQ(sink->sent[0].slices.size(), 1u);
  // `{"filePath":"/` is 14 units, the two letters 3, `","base64String":"` 18.
  EXPECT_EQ(sink->sent[0].slices[0].start, 35u);
  EXPECT_EQ(sink->sent[0].slices[0].length, size_t{2} << 20);
  EXPECT_TRUE(view.evaluated.empty());
}

TEST_F(EchoTextTest, TheTextItselfGoesWhereTheKeepingConnectionIsNotThePagesOwn) {
  std::optional<EchoText> echo = EchoText::keep(argument, base64(), "cb");
  ASSERT_TRUE(echo);
  requestsOf(*kept);
  // The page has the same id but another connection, whose web process does not hold the text. A
  // slice id would mean nothing there, so the script must carry the whole text in quotes.
  auto other = std::make_shared<RecordingSink>();
  PageScripts scripts;
  scripts.attach(other, 7);
  echo->evaluate(view, &scripts, "cb(", ");");
  ASSERT_EQ(other->sent.size(), 1u);
  EXPECT_EQ(other->sent[0].script, "cb(\"" + std::string(base64()) + "\");");
  EXPECT_TRUE(other->sent[0].slices.empty());
  // Destroying the echo lets go of the unused text. Since its request already went out with an
  // answer, an empty script must go to the connection that keeps it.
  echo.reset();
  ASSERT_EQ(sink->sent.size(), 1u) << "the keeping connection hears that nothing uses it";
  EXPECT_EQ(sink->sent[0].script, "");
}

// The callback is pasted into a script that also says arguments[0], so its name must be a plain
// dotted path whose first part is not `arguments` or a reserved word. As a later part, in
// my.arguments, the word is only a property name and does no harm. An argument without an origin
// has no connection that could keep it.
TEST_F(EchoTextTest, OnlyPlainCallbacksAndArgumentsOfAConnectionAreKept) {
  EXPECT_FALSE(EchoText::keep(argument, base64(), "window['cb']"));
  EXPECT_FALSE(EchoText::keep(argument, base64(), "arguments"));
  EXPECT_FALSE(EchoText::keep(argument, base64(), "arguments.cb"));
  EXPECT_FALSE(EchoText::keep(argument, base64(), "return"));
  EXPECT_FALSE(EchoText::keep(argument, base64(), "new.target"));
  EXPECT_FALSE(EchoText::keep(argument, base64(), "cb.\\u0061"));
  EXPECT_FALSE(EchoText::keep(Argument::text(text), base64(), "cb"));
  EXPECT_TRUE(EchoText::keep(argument, base64(), "my.arguments"));
  EXPECT_TRUE(EchoText::keep(argument, base64(), "$_cb2"));
}

}  // namespace
}  // namespace tavrin::bridge
