#include "webext/callback_runner.h"

#include <glib-unix.h>

#include <string>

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

CallbackRunner::CallbackRunner(BridgeLink& link, WebKitWebExtension* extension)
    : link_(link), extension_(extension) {
  link_.connected = [this] { watchConnection(); };
  link_.unaskedArrived = [this] { schedule(); };
}

CallbackRunner::~CallbackRunner() {
  if (watch_) g_source_remove(watch_);
  if (idle_) g_source_remove(idle_);
  for (auto& [page, channel] : channels_) release(channel);
}

void CallbackRunner::watchConnection() {
  bridge::BridgeClient* client = link_.client();
  if (!client || client->fd() == watchedFd_) return;
  if (watch_) g_source_remove(watch_);
  watchedFd_ = client->fd();
  watch_ = g_unix_fd_add(watchedFd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                         &CallbackRunner::onReadable, this);
}

gboolean CallbackRunner::onReadable(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<CallbackRunner*>(data);
  bridge::BridgeClient* client = self->link_.client();
  if (!client || client->fd() != fd || !client->isOpen()) {
    self->watch_ = 0;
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

void CallbackRunner::schedule() {
  if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, &CallbackRunner::onIdle, this, nullptr);
}

gboolean CallbackRunner::onIdle(gpointer data) {
  auto* self = static_cast<CallbackRunner*>(data);
  self->idle_ = 0;
  self->takeAndRun();
  return G_SOURCE_REMOVE;
}

void CallbackRunner::takeAndRun() {
  if (bridge::BridgeClient* client = link_.client()) client->takeUnasked(pending_);
  // A callback may call the bridge, which may bring more; those run at a later turn.
  std::vector<bridge::BridgeClient::Evaluation> now;
  now.swap(pending_);
  for (const auto& each : now) run(each.pageId, each.script);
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
  if (channel.context == context && channel.target) return;
  release(channel);
  JSObjectRef target = evaluateToObject(context, "new EventTarget()");
  JSObjectRef eventClass = evaluateToObject(context, "Event");
  JSObjectRef add =
      target ? objectOf(context, property(context, target, "addEventListener")) : nullptr;
  JSObjectRef dispatch =
      target ? objectOf(context, property(context, target, "dispatchEvent")) : nullptr;
  if (!target || !eventClass || !add || !dispatch) return;
  JSStringRef type = JSStringCreateWithUTF8CString(kEventType);
  JSValueRef arguments[] = {
      JSValueMakeString(context, type),
      JSObjectMakeFunctionWithCallback(context, nullptr, &CallbackRunner::onEvent)};
  JSStringRelease(type);
  JSObjectCallAsFunction(context, add, target, 2, arguments, nullptr);
  JSValueProtect(context, target);
  JSValueProtect(context, dispatch);
  JSValueProtect(context, eventClass);
  channel = Channel{context, target, dispatch, eventClass};
}

void CallbackRunner::release(Channel& channel) {
  if (!channel.target) return;
  JSValueUnprotect(channel.context, channel.target);
  JSValueUnprotect(channel.context, channel.dispatch);
  JSValueUnprotect(channel.context, channel.eventClass);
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
  return channel.target ? &channel : nullptr;
}

void CallbackRunner::run(std::uint64_t pageId, const std::string& script) {
  Channel* channel = channelFor(pageId);
  if (!channel) return;
  JSStringRef type = JSStringCreateWithUTF8CString(kEventType);
  JSValueRef typeValue = JSValueMakeString(channel->context, type);
  JSStringRelease(type);
  JSObjectRef event =
      JSObjectCallAsConstructor(channel->context, channel->eventClass, 1, &typeValue, nullptr);
  if (!event) return;
  JSValueRef argument = event;
  running_ = &script;
  JSObjectCallAsFunction(channel->context, channel->dispatch, channel->target, 1, &argument,
                         nullptr);
  running_ = nullptr;
}

JSValueRef CallbackRunner::onEvent(JSContextRef context, JSObjectRef, JSObjectRef, size_t,
                                   const JSValueRef[], JSValueRef* exception) {
  if (!running_) return JSValueMakeUndefined(context);
  ScriptString script = stringFromUtf8(*running_);
  running_ = nullptr;
  // A failure of the callback is the page's own uncaught exception.
  JSEvaluateScript(context, script.get(), nullptr, nullptr, 1, exception);
  return JSValueMakeUndefined(context);
}

}  // namespace tavrin::webext
