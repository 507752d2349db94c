/*
 * Gives tests the services a bridge object depends on and an object whose behaviour is easy to
 * predict. A call by script name goes through the object's class table to one of its methods, and
 * what the method returns or throws is what the test sees. The class table is built once and
 * shared, while the call counter and the weak pointer to itself belong to each object. That
 * pointer is filled in after construction, so an object that must hand itself out has to come from
 * makeEcho.
 */
#pragma once
// The shared services a bridge object is made with, on the headless backend, and a small
// bridge class that tests call through the bridge.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/exposure_of.h"
#include "bridge/shell_context.h"
#include "bridge/util_tool.h"
#include "platform/background_queue.h"
#include "platform/headless/headless_platform.h"
#include "platform/preference_store.h"
#include "tests/unit/temporary_folder.h"
#include "tests/unit/test_bundle.h"

namespace tavrin::test {

// Members are initialised in the order they are declared: bundle and preferences need the folder's
// path, and shell is made from the four before it. Moving one up would use something not yet
// constructed. Destruction runs the other way, so the folder goes last.
struct BridgeFixture {
  TemporaryFolder folder;
  platform::headless::HeadlessPlatform platform;
  platform::Bundle bundle = makeBundle(folder.path(), Json{{"CFBundleName", "Probe"}});
  platform::PreferenceStore preferences{folder.path() / "preferences.plist"};
  platform::BackgroundQueue eventQueue{platform::QueuePriority::High, 1};
  bridge::ShellContext shell{platform, bundle, preferences, eventQueue};
  std::shared_ptr<platform::headless::HeadlessWebView> webView =
      std::make_shared<platform::headless::HeadlessWebView>();
};

// Calls `object`'s operation by its script name, as the page does; throws for an unknown name.
inline bridge::ScriptResult callScriptOperation(bridge::BridgeObject& object, std::string_view name,
                                                std::vector<bridge::Argument> arguments = {}) {
  // The lookup gives null for a name the class table does not offer. Throwing here ends the test
  // with the missing name rather than a null dereference on the invoke.
  const bridge::BridgeClass::Operation* operation = object.bridgeClass().callable(name);
  if (!operation) throw std::runtime_error("no operation " + std::string(name));
  return operation->invoke(object, arguments);
}

// A bridge object with one operation per kind of value.
class EchoObject final : public bridge::BridgeObject {
 public:
  explicit EchoObject(bridge::BridgeObjectContext context) : context_(std::move(context)) {}

  // The table is a function-local static, built on the first call, so the returned reference stays
  // valid after any one object is gone.
  const bridge::BridgeClass& bridgeClass() const override {
    // Names given as a third argument are the script names, such as echo for "echo:". The others
    // are derived from the selector: the server tests call "fail:" as fail_ and "self_object" as
    // self$_object.
    static const bridge::BridgeClass table = bridge::ExposureOf<EchoObject>("EchoObject")
                                                 .operation("echo:", &EchoObject::echo, "echo")
                                                 .operation("text", &EchoObject::text)
                                                 .operation("twice:", &EchoObject::twice)
                                                 .operation("isPositive:", &EchoObject::isPositive)
                                                 .operation("names", &EchoObject::names)
                                                 .operation("nothing", &EchoObject::nothing)
                                                 .operation("self_object", &EchoObject::selfObject)
                                                 .operation("same:", &EchoObject::same)
                                                 .operation("fail:", &EchoObject::fail)
                                                 .operation("callBack:", &EchoObject::callBack)
                                                 .operation("fill:", &EchoObject::fill, "fill")
                                                 .hidden("secret")
                                                 .field("counter", &EchoObject::counter)
                                                 .field("label", &EchoObject::label);
    return table;
  }

  // Counts the call before looking at the argument, so a counter still at 0 proves that no call
  // arrived. The text "hello" comes back as "text:hello", a number comes back unchanged, and a
  // missing value becomes "none".
  bridge::ScriptResult echo(const bridge::Argument& argument) {
    ++counter;
    switch (argument.kind()) {
      case bridge::Argument::Kind::Text:
        return bridge::ScriptResult::text("text:" + std::string(*argument.text()));
      case bridge::Argument::Kind::Number:
        return bridge::ScriptResult::number(*argument.number());
      case bridge::Argument::Kind::None:
        return bridge::ScriptResult::text("none");
      case bridge::Argument::Kind::Opaque:
        break;
    }
    // Reached for opaque arguments alone, since the other kinds return inside the switch. The
    // answer tells a native object from any other opaque value.
    return bridge::ScriptResult::text(argument.object() ? "object" : "opaque");
  }
  std::string text() const { return "plain"; }
  double twice(double number) { return number * 2; }
  bool isPositive(double number) { return number > 0; }
  std::vector<std::string> names() { return {"a", "b"}; }
  void nothing() {}
  // Gives null when self was not set, as for an object made without makeEcho.
  std::shared_ptr<EchoObject> selfObject() { return self.lock(); }
  // The test for null comes first because two empty pointers compare equal, so a null argument
  // would otherwise match an object whose self is unset.
  bool same(std::shared_ptr<EchoObject> other) { return other && other == self.lock(); }
  void fail(std::string_view message) { throw bridge::ScriptError(std::string(message)); }
  // Takes the name of the script function from the argument's "callback" entry, or an empty name
  // if there is none, and posts a success object to it.
  void callBack(const bridge::Argument& argument) {
    Json object = bridge::UtilTool::argumentObject(argument);
    bridge::UtilTool::postCallback(context_, bridge::textOr(object, "callback", ""),
                                   Json{{"success", true}});
  }
  std::string label() const { return "echo"; }
  // A text of `length` bytes.
  std::string fill(double length) { return std::string(static_cast<size_t>(length), 'w'); }

  double counter = 0;
  // Weak, because a shared pointer to itself would keep the object alive for good.
  std::weak_ptr<EchoObject> self;

 private:
  bridge::BridgeObjectContext context_;
};

// The shared pointer has to exist before self can refer to it, so the constructor cannot do this
// step.
inline std::shared_ptr<EchoObject> makeEcho(const bridge::BridgeObjectContext& context) {
  auto echo = std::make_shared<EchoObject>(context);
  echo->self = echo;
  return echo;
}

}  // namespace tavrin::test
