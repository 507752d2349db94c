/*
 * Queues script callbacks from the bridge client and runs them as events on a hidden EventTarget
 * in a page's main frame. Readable data, the ring's bell and an idle source lead to takeAndRun,
 * which empties the client into pending_ and hands entries to run. There channelFor finds or
 * builds the page's Channel, dispatch points running_ at the script and fires the event, and
 * onEvent picks the script up and executes it through callNamed or evaluate.
 */
#include "webext/callback_runner.h"

#include <glib-unix.h>

#include <cctype>
#include <cstdio>

#include <string>
#include <string_view>
#include <unordered_set>

#include "webext/script_string.h"

namespace tavrin::webext {

namespace {
JSValueRef property(JSContextRef context, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(context, object, key, nullptr);
  JSStringRelease(key);
  return value;
}

JSObjectRef objectOf(JSContextRef context, JSValueRef value) {
  return value && JSValueIsObject(context, value) ? JSValueToObject(context, value, nullptr)
                                                  : nullptr;
}
}  // namespace

CallbackRunner::CallbackRunner(BridgeLink& link, WebKitWebExtension* extension, KeptArguments& kept)
    : link_(link), extension_(extension), kept_(kept) {
  link_.connected = [this] { watchConnection(); };
  link_.unaskedArrived = [this] { schedule(); };
}

CallbackRunner::~CallbackRunner() {
  if (watch_) g_source_remove(watch_);
  if (bellWatch_) g_source_remove(bellWatch_);
  if (idle_) g_source_remove(idle_);
  for (auto& [page, channel] : channels_) release(channel);
}

void CallbackRunner::watchConnection() {
  bridge::BridgeClient* client = link_.client();
  if (!client || client->fd() == watchedFd_) return;
  // Kept arguments belong to the connection that asked for them.
  kept_.forgetAll();
  if (watch_) g_source_remove(watch_);
  if (bellWatch_) g_source_remove(bellWatch_);
  // Cleared here because the new client may have no bell, while watch_ is overwritten below in
  // either case.
  bellWatch_ = 0;
  watchedFd_ = client->fd();
  watch_ = g_unix_fd_add(watchedFd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         &CallbackRunner::onReadable, this);
  if (client->bellFd() >= 0)
    bellWatch_ = g_unix_fd_add(client->bellFd(), G_IO_IN, &CallbackRunner::onBell, this);
}

gboolean CallbackRunner::onBell(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<CallbackRunner*>(data);
  bridge::BridgeClient* client = self->link_.client();
  if (!client || client->fd() != self->watchedFd_ || !client->isOpen()) {
    // G_SOURCE_REMOVE makes GLib destroy the source, so the id is zeroed to keep later code from
    // removing it a second time.
    self->bellWatch_ = 0;
    return G_SOURCE_REMOVE;
  }
  // What the ring holds runs now, in order with what came over the socket.
  self->takeAndRun();
  if (client->isOpen()) return G_SOURCE_CONTINUE;
  self->bellWatch_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean CallbackRunner::onReadable(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<CallbackRunner*>(data);
  bridge::BridgeClient* client = self->link_.client();
  if (!client || client->fd() != fd || !client->isOpen()) {
    self->watch_ = 0;
    // With -1 here, watchConnection accepts the next connection even if the system gives it the
    // same descriptor number.
    self->watchedFd_ = -1;
    return G_SOURCE_REMOVE;
  }
  // A loop turn of its own, outside any call: what arrived runs now, after what waited.
  self->takeAndRun();
  if (!client->isOpen()) {
    self->watch_ = 0;
    self->watchedFd_ = -1;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// Several answers before the next turn share one idle source. Default priority puts it level with
// the descriptor watches instead of behind them, where idle sources normally go.
void CallbackRunner::schedule() {
  // The ring's entries that came with the answer rang no bell: the next turn runs them.
  if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, &CallbackRunner::onIdle, this, nullptr);
}

void CallbackRunner::take() {
  bridge::BridgeClient* client = link_.client();
  if (!client) return;
  std::vector<bridge::BridgeClient::Evaluation> taken;
  client->takeUnasked(taken);
  for (auto& each : taken) pending_.push_back(std::move(each));
}

gboolean CallbackRunner::onIdle(gpointer data) {
  auto* self = static_cast<CallbackRunner*>(data);
  // Cleared before the callbacks run: one of them may call the bridge and so reach schedule()
  // again, which adds no source while idle_ is set.
  self->idle_ = 0;
  self->takeAndRun();
  return G_SOURCE_REMOVE;
}

void CallbackRunner::takeAndRun() {
  take();
  // A callback may call the bridge, which may bring more; those run at a later turn.
  for (size_t count = pending_.size(); count > 0 && !pending_.empty(); --count) {
    // Off the queue before it runs, so a nested takeAndRun cannot run it twice. With three
    // waiting, count starts at 3; if a nested turn runs the other two, the empty check ends the
    // loop.
    bridge::BridgeClient::Evaluation next = std::move(pending_.front());
    pending_.pop_front();
    run(next);
  }
}

namespace {
constexpr const char* kEventType = "tavrin-callback";

JSObjectRef evaluateToObject(JSGlobalContextRef context, const char* text) {
  JSStringRef source = JSStringCreateWithUTF8CString(text);
  JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, nullptr);
  JSStringRelease(source);
  return objectOf(context, value);
}
}  // namespace

void CallbackRunner::mainFrameCleared(std::uint64_t pageId, JSGlobalContextRef context) {
  Channel& channel = channels_[pageId];
  // channelFor comes through here before a callback runs, so an unchanged context must keep its
  // channel and callers. An entry without a target is new or failed to set up, and is built.
  if (channel.context == context && channel.target) return;
  release(channel);
  JSObjectRef target = evaluateToObject(context, "new EventTarget()");
  JSObjectRef eventClass = evaluateToObject(context, "Event");
  JSObjectRef add =
      target ? objectOf(context, property(context, target, "addEventListener")) : nullptr;
  JSObjectRef dispatch =
      target ? objectOf(context, property(context, target, "dispatchEvent")) : nullptr;
  // Slices strings with what the page cannot replace: slice and apply as they are now.
  JSObjectRef slice = evaluateToObject(
      context,
      "(function (apply, slice) { return function (text, start, end) {"
      " return apply(slice, text, [start, end]); }; })(Reflect.apply, String.prototype.slice)");
  // All or nothing: release and channelFor test target alone, so a stored target must mean that
  // the other three objects are there too.
  if (!target || !eventClass || !add || !dispatch || !slice) return;
  JSStringRef type = JSStringCreateWithUTF8CString(kEventType);
  JSValueRef arguments[] = {
      JSValueMakeString(context, type),
      JSObjectMakeFunctionWithCallback(context, nullptr, &CallbackRunner::onEvent)};
  JSStringRelease(type);
  JSObjectCallAsFunction(context, add, target, 2, arguments, nullptr);
  // The channel lives in heap memory that the collector does not scan, so what it stores needs
  // protection. The listener needs none, as the target holds it.
  JSValueProtect(context, target);
  JSValueProtect(context, dispatch);
  JSValueProtect(context, eventClass);
  JSValueProtect(context, slice);
  channel = Channel{pageId, context, target, dispatch, eventClass, slice};
}

void CallbackRunner::release(Channel& channel) {
  if (!channel.target) return;
  JSValueUnprotect(channel.context, channel.target);
  JSValueUnprotect(channel.context, channel.dispatch);
  JSValueUnprotect(channel.context, channel.eventClass);
  JSValueUnprotect(channel.context, channel.slice);
  for (auto& [name, caller] : channel.callers) JSValueUnprotect(channel.context, caller);
  channel = Channel{};
}

CallbackRunner::Channel* CallbackRunner::channelFor(std::uint64_t pageId) {
  WebKitWebPage* page = webkit_web_extension_get_page(extension_, pageId);
  if (!page) return nullptr;
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(
      frame, webkit_script_world_get_default());
  mainFrameCleared(pageId, context);
  Channel& channel = channels_[pageId];
  // unordered_map keeps elements in place when it grows, so this pointer survives another page's
  // channel being added while a callback runs.
  return channel.target ? &channel : nullptr;
}

void CallbackRunner::run(const bridge::BridgeClient::Evaluation& evaluation) {
  if (evaluation.keptSlices.empty()) {
    if (Channel* channel = channelFor(evaluation.pageId)) dispatch(*channel, evaluation.script, {});
    return;
  }
  auto slices = KeptArguments::readSlices(evaluation.keptSlices);
  if (!slices) return;
  // An empty script asks for no run: its slices are just let go below.
  Channel* channel = evaluation.script.empty() ? nullptr : channelFor(evaluation.pageId);
  std::vector<JSValueRef> texts;
  if (channel && resolve(*channel, evaluation.pageId, *slices, texts)) {
    dispatch(*channel, evaluation.script, texts);
  } else if (channel) {
    std::fprintf(stderr, "tavrin-webext: a callback named an argument that is not kept\n");
  }
  if (channel)
    for (JSValueRef text : texts) JSValueUnprotect(channel->context, text);
  // Reached also when the page is gone or resolve failed, so strings named by a callback that
  // cannot run are not held on to.
  kept_.letGo(*slices);
}

bool CallbackRunner::resolve(Channel& channel, std::uint64_t pageId,
                             const std::vector<KeptArguments::Slice>& slices,
                             std::vector<JSValueRef>& texts) {
  for (const KeptArguments::Slice& slice : slices) {
    auto found = kept_.find(pageId, slice);
    if (!found) return false;
    JSValueRef text = found->text;
    if (!found->whole) {
      // slice takes an end, not a length: start 2 and length 3 become the bounds 2 and 5, which
      // picks units 2, 3 and 4.
      JSValueRef bounds[] = {
          text, JSValueMakeNumber(channel.context, static_cast<double>(slice.start)),
          JSValueMakeNumber(channel.context, static_cast<double>(slice.start + slice.length))};
      text = JSObjectCallAsFunction(channel.context, channel.slice, nullptr, 3, bounds, nullptr);
      if (!text) return false;
    }
    // The collector does not scan the vector's storage. Protection counts, so for a whole string
    // this adds to the one kept_ holds, and run takes off just this one.
    JSValueProtect(channel.context, text);
    texts.push_back(text);
  }
  return true;
}

void CallbackRunner::dispatch(Channel& channel, const std::string& script,
                              const std::vector<JSValueRef>& texts) {
  JSStringRef type = JSStringCreateWithUTF8CString(kEventType);
  JSValueRef typeValue = JSValueMakeString(channel.context, type);
  JSStringRelease(type);
  JSObjectRef event =
      JSObjectCallAsConstructor(channel.context, channel.eventClass, 1, &typeValue, nullptr);
  if (!event) return;
  JSValueRef argument = event;
  Running running{&channel, &script, &texts};
  running_ = &running;
  JSObjectCallAsFunction(channel.context, channel.dispatch, channel.target, 1, &argument, nullptr);
  running_ = nullptr;
}

JSValueRef CallbackRunner::onEvent(JSContextRef context, JSObjectRef, JSObjectRef, size_t,
                                   const JSValueRef[], JSValueRef* exception) {
  if (!running_) return JSValueMakeUndefined(context);
  // Copied and cleared first, so another event that reaches the target while the script runs finds
  // nothing to run, and a nested dispatch can set its own.
  const Running running = *running_;
  running_ = nullptr;
  if (!running.texts->empty() || !callNamed(*running.channel, *running.script, exception))
    evaluate(context, running, exception);
  return JSValueMakeUndefined(context);
}

namespace {
// Counted per channel. A name beyond the limit still runs, through evaluate, but gets no stored
// function.
constexpr size_t kMostCallers = 64;

// Names that a call of a made function would resolve otherwise than the script does.
bool plainName(std::string_view name) {
  static const std::unordered_set<std::string_view> kReserved{
      "arguments",  "await",   "break",   "case", "catch",    "class",  "const",    "continue",
      "debugger",   "default", "delete",  "do",   "else",     "enum",   "eval",     "export",
      "extends",    "false",   "finally", "for",  "function", "if",     "import",   "in",
      "instanceof", "let",     "new",     "null", "return",   "static", "super",    "switch",
      "this",       "throw",   "true",    "try",  "typeof",   "var",    "void",     "while",
      "with",       "yield",   "async",   "of",   "get",      "set",    "undefined"};
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
  return !kReserved.count(name);
}

// The name and the argument of a script that the application wrote as `name({...});`.
bool splitCall(std::string_view script, std::string_view& name, std::string_view& argument) {
  size_t open = script.find('(');
  // At least one character must lie between the parentheses, so that front() and back() below have
  // something to read: `f();` has size 4, less than 1 + 4, and is refused.
  if (open == std::string_view::npos || script.size() < open + 4 ||
      script.substr(script.size() - 2) != ");")
    return false;
  name = script.substr(0, open);
  // For `done({"a":1});` open is 4 and the size 14, so the argument is the 7 characters from 5 on,
  // `{"a":1}`.
  argument = script.substr(open + 1, script.size() - open - 3);
  // A literal's __proto__ sets the prototype, where JSON makes a property of that name.
  return plainName(name) && argument.front() == '{' && argument.back() == '}' &&
         argument.find("__proto__") == std::string_view::npos;
}
}  // namespace

// Each false is returned before the function is called, so evaluate then runs the script for the
// first time.
bool CallbackRunner::callNamed(Channel& channel, const std::string& script, JSValueRef* exception) {
  std::string_view name, argument;
  if (!splitCall(script, name, argument)) return false;
  JSContextRef context = channel.context;
  auto found = channel.callers.find(std::string(name));
  if (found == channel.callers.end()) {
    if (channel.callers.size() >= kMostCallers) return false;
    // For the name done the body is `done(this);`, so the name is looked up at call time and a
    // page that redefines it gets its new function called.
    ScriptString body = stringFromUtf8(std::string(name) + "(this);");
    JSObjectRef made =
        JSObjectMakeFunction(context, nullptr, 0, nullptr, body.get(), nullptr, 1, nullptr);
    if (!made) return false;
    JSValueProtect(context, made);
    found = channel.callers.emplace(std::string(name), made).first;
  }
  ScriptString text = stringFromUtf8(argument);
  // JSON is the stricter test: `{a:1}` passes splitCall but does not parse, giving null, and the
  // script is evaluated as written.
  JSValueRef value = JSValueMakeFromJSONString(context, text.get());
  JSObjectRef object =
      value && JSValueIsObject(context, value) ? JSValueToObject(context, value, nullptr) : nullptr;
  if (!object) return false;
  JSObjectCallAsFunction(context, found->second, object, 0, nullptr, exception);
  // True even if the callback threw; false would make onEvent run it a second time.
  return true;
}

void CallbackRunner::evaluate(JSContextRef context, const Running& running, JSValueRef* exception) {
  ScriptString script = stringFromUtf8(*running.script);
  // A failure of the callback is the page's own uncaught exception.
  if (running.texts->empty()) {
    JSEvaluateScript(context, script.get(), nullptr, nullptr, 1, exception);
    return;
  }
  // The function names no parameters, so the script reads the strings as arguments[0],
  // arguments[1] and so on. A body that does not parse gives null, with the error in exception.
  JSObjectRef function =
      JSObjectMakeFunction(context, nullptr, 0, nullptr, script.get(), nullptr, 1, exception);
  if (function)
    JSObjectCallAsFunction(context, function, nullptr, running.texts->size(), running.texts->data(),
                           exception);
}

}  // namespace tavrin::webext
