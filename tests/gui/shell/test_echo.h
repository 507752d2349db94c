#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "bridge/script_result.h"
#include "platform/background_queue.h"

namespace tavrin::test {

// A test-only bridge object, reached as tavrin.test: one operation per kind of value that
// crosses the bridge, callbacks posted from the main thread or a background thread, a field,
// and a no-op for the benchmarks.
class TestEcho final : public bridge::BridgeObject {
 public:
  explicit TestEcho(bridge::BridgeObjectContext context);
  const bridge::BridgeClass& bridgeClass() const override;

  // Returns what it was given: text, number, none (as undefined), a native object as itself;
  // another script value as the text "opaque".
  bridge::ScriptResult echo(const bridge::Argument& argument);
  std::string text() const { return "plain text"; }
  double number() const { return 2.5; }
  bool truth() const { return true; }
  std::vector<bridge::ScriptResult> list() const;
  void nothing() {}
  std::shared_ptr<TestEcho> object() { return self_.lock(); }
  bool isSame(std::shared_ptr<TestEcho> other) { return other && other == self_.lock(); }
  void fail(std::string_view message);
  void noop() {}
  // The byte count of a text argument.
  double length(std::string_view text) { return static_cast<double>(text.size()); }
  // The argument object as JSON text ("{}" for anything that is not a JSON object).
  std::string argumentObject(const bridge::Argument& argument);
  // {"callback": name, "count": n, "fromThread": bool}: posts n callbacks with {"n": i, ...}.
  void callbackLater(const bridge::Argument& argument);
  // Posts echoed({"text": text}): the text back to the page through a callback.
  void echoLater(std::string_view text);
  // Keeps the main loop turning for `seconds` before it answers, as a modal panel does.
  double waitFor(double seconds);
  // Writes one line to the log, for the benchmarks' reports.
  void log(std::string_view text);
  // A text holding a NUL and bytes that are not UTF-8 ("n", NUL, "u", FF, "l"), as an answer
  // and as the string literal of a callback script for `callback`.
  std::string awkwardBytes() const;
  void awkwardCallback(std::string_view callback);
  // `count` times a piece of awkward bytes, for the long answers' tests.
  std::string awkwardTextTimes(double count) const;
  // A text of `length` times "x", for the benchmarks.
  std::string textOfLength(double length) const;

  std::string remembered;
  double counter = 0;

 private:
  friend std::shared_ptr<TestEcho> makeTestEcho(const bridge::BridgeObjectContext& context);

  bridge::BridgeObjectContext context_;
  std::weak_ptr<TestEcho> self_;
  platform::BackgroundQueue worker_{platform::QueuePriority::Default, 1};
};

std::shared_ptr<TestEcho> makeTestEcho(const bridge::BridgeObjectContext& context);

}  // namespace tavrin::test
