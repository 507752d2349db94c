/*
 * Gives scripts one object whose operations return, receive or call back with chosen kinds of
 * value. makeTestEcho builds it, and bridgeClass maps the script names to its members. Plain
 * answers are the members' return values; callbacks go through the stored context, either posted
 * by UtilTool or evaluated as a script on the main queue.
 */
#include "tests/gui/shell/test_echo.h"

#include <glib.h>

#include <chrono>
#include <cstdio>

#include "bridge/exposure_of.h"
#include "bridge/page_scripts.h"
#include "bridge/util_tool.h"
#include "platform/log.h"

namespace tavrin::test {

using bridge::Argument;
using bridge::ScriptResult;

TestEcho::TestEcho(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

// Stores the weak self pointer once a shared owner exists, which the constructor cannot do.
// object() and isSame() depend on it, and being weak it does not keep the object alive.
std::shared_ptr<TestEcho> makeTestEcho(const bridge::BridgeObjectContext& context) {
  auto echo = std::make_shared<TestEcho>(context);
  echo->self_ = echo;
  return echo;
}

const bridge::BridgeClass& TestEcho::bridgeClass() const {
  static const bridge::BridgeClass table =
      bridge::ExposureOf<TestEcho>("TestEcho")
          .operation("echo:", &TestEcho::echo, "echo")
          .operation("text", &TestEcho::text)
          .operation("number", &TestEcho::number)
          .operation("truth", &TestEcho::truth)
          .operation("list", &TestEcho::list)
          .operation("nothing", &TestEcho::nothing)
          .operation("object", &TestEcho::object)
          .operation("isSame:", &TestEcho::isSame, "isSame")
          .operation("fail:", &TestEcho::fail, "fail")
          .operation("noop", &TestEcho::noop)
          .operation("length:", &TestEcho::length, "length")
          .operation("argumentObject:", &TestEcho::argumentObject, "argumentObject")
          .operation("callbackLater:", &TestEcho::callbackLater, "callbackLater")
          .operation("echoLater:", &TestEcho::echoLater, "echoLater")
          .operation("log:", &TestEcho::log, "log")
          .operation("waitFor:", &TestEcho::waitFor, "waitFor")
          .operation("awkwardBytes", &TestEcho::awkwardBytes)
          .operation("awkwardCallback:", &TestEcho::awkwardCallback, "awkwardCallback")
          .operation("textOfLength:", &TestEcho::textOfLength, "textOfLength")
          .operation("awkwardTextTimes:", &TestEcho::awkwardTextTimes, "awkwardTextTimes")
          .field("remembered", &TestEcho::remembered)
          .field("counter", &TestEcho::counter);
  return table;
}

ScriptResult TestEcho::echo(const Argument& argument) {
  switch (argument.kind()) {
    case Argument::Kind::Text:
      return ScriptResult::text(std::string(*argument.text()));
    case Argument::Kind::Number:
      return ScriptResult::number(*argument.number());
    case Argument::Kind::None:
      return ScriptResult();
    case Argument::Kind::Opaque:
      // Leaves the switch without answering, because an opaque value may still wrap a native
      // object, which is tested for below.
      break;
  }
  if (argument.object()) return ScriptResult::object(argument.object());
  return ScriptResult::text("opaque");
}

std::vector<ScriptResult> TestEcho::list() const {
  return {ScriptResult::text("a"), ScriptResult::number(1),
          ScriptResult::list({ScriptResult::truth(true), ScriptResult()})};
}

void TestEcho::fail(std::string_view message) { throw bridge::ScriptError(std::string(message)); }

std::string TestEcho::argumentObject(const Argument& argument) {
  return bridge::UtilTool::argumentsAsJSON(bridge::UtilTool::argumentObject(argument));
}

// With count 3 the callbacks carry n 0, 1 and 2; a count of zero or less posts none. Standard
// exceptions raised on the calling thread, such as while reading the argument, are logged and do
// not reach the script.
void TestEcho::callbackLater(const Argument& argument) {
  try {
    Json object = bridge::UtilTool::argumentObject(argument);
    std::string callback = bridge::textOr(object, "callback", "");
    std::int64_t count = bridge::integerOr(object, "count", 1);
    bool fromThread = bridge::booleanOr(object, "fromThread", false);
    auto post = [context = context_, callback, count] {
      for (std::int64_t i = 0; i < count; ++i)
        bridge::UtilTool::postCallback(context, callback, Json{{"success", true}, {"n", i}});
    };
    if (fromThread)
      worker_.post(post);
    else
      post();
  } catch (const std::exception& failure) {
    log::caughtFailure("-[TestEcho callbackLater:]", SourceLine::current(), failure.what());
  }
}

void TestEcho::echoLater(std::string_view text) {
  bridge::UtilTool::postCallback(context_, "echoed", Json{{"text", std::string(text)}});
}

double TestEcho::waitFor(double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Each turn dispatches what is ready without blocking, then sleeps a millisecond so the loop
  // does not spin. Dispatched work can call into this object again before the wait ends, and slow
  // work can overrun the deadline.
  while (std::chrono::steady_clock::now() < until)
    g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  return seconds;
}

void TestEcho::log(std::string_view text) {
  // The size bounds the output because a view need not end in a NUL. As an argument, the text can
  // hold percent signs without their being read as a format.
  log::system("%.*s", static_cast<int>(text.size()), text.data());
}

// The explicit length keeps all five bytes; without it the string would end at the NUL after "n".
std::string TestEcho::awkwardBytes() const { return std::string("n\0u\xffl", 5); }

void TestEcho::awkwardCallback(std::string_view callback) {
  std::string script = std::string(callback) + "(\"" + awkwardBytes() + "\");";
  context_.mainQueue().post([webView = context_.webView, scripts = context_.scripts, script] {
    // The view may be gone by the time the queue runs this; then nothing is evaluated.
    auto view = webView.lock();
    if (view && scripts) scripts->evaluate(*view, script);
  });
}

std::string TestEcho::awkwardTextTimes(double count) const {
  // A byte order mark, a NUL, a byte that is never UTF-8, an encoded surrogate, a cut sequence,
  // a two-byte and a four-byte character.
  static const std::string piece(
      "\xef\xbb\xbfn\0u\xffl\xed\xa0\x80\xe2\x82\xc3\xa9\xf0\x9f\x98\x80", 19);
  std::string text;
  // The count is cut to a whole number, so 2.7 gives 2 pieces, or 38 bytes. Zero, negative
  // numbers, NaN and counts from a million up give an empty text.
  size_t times = count > 0 && count < 1e6 ? static_cast<size_t>(count) : 0;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string TestEcho::textOfLength(double length) const {
  return std::string(static_cast<size_t>(length), 'x');
}

}  // namespace tavrin::test
