#pragma once
#include <JavaScriptCore/JavaScript.h>
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "webext/bridge_link.h"
#include "webext/kept_arguments.h"

namespace tavrin::webext {

// Runs the script callbacks that the application sends for a page, in order, each in the
// page's main frame, never inside a bridge call: each at a later turn of the loop, as the
// listener of an event dispatched on a private event target made before the page's own
// script. Those that arrive with the answer of a call need no wake-up: the call schedules
// that turn when it returns. The page engine treats a callback as it treats any event: the
// promise jobs it queues run right after it, and an exception it throws is reported as
// uncaught. A script of the form `name({...});` runs as a call of a function made once for
// the name; a script that refers to kept arguments runs as the body of a function that is
// handed their slices.
class CallbackRunner {
 public:
  CallbackRunner(BridgeLink& link, WebKitWebExtension* extension, KeptArguments& kept);
  ~CallbackRunner();
  CallbackRunner(const CallbackRunner&) = delete;
  CallbackRunner& operator=(const CallbackRunner&) = delete;

  // A main frame got a fresh global object: its channel is made now, before the page's script.
  void mainFrameCleared(std::uint64_t pageId, JSGlobalContextRef context);

 private:
  struct Channel {
    std::uint64_t pageId = 0;
    JSGlobalContextRef context = nullptr;
    JSObjectRef target = nullptr;
    JSObjectRef dispatch = nullptr;
    JSObjectRef eventClass = nullptr;
    // String.prototype.slice as it was before the page's script ran.
    JSObjectRef slice = nullptr;
    // A function per callback name, made once, that calls the name with its `this`.
    std::unordered_map<std::string, JSObjectRef> callers;
  };
  // What the event being dispatched runs.
  struct Running {
    Channel* channel;
    const std::string* script;
    const std::vector<JSValueRef>* texts;
  };

  void watchConnection();
  // A call brought callbacks with its answer: they run at the next turn of the loop.
  void schedule();
  void takeAndRun();
  // Moves what the client holds unasked to the end of pending_.
  void take();
  void run(const bridge::BridgeClient::Evaluation& evaluation);
  void dispatch(Channel& channel, const std::string& script, const std::vector<JSValueRef>& texts);
  static void evaluate(JSContextRef context, const Running& running, JSValueRef* exception);
  // Runs a script of the form `name({...});` as a call of a function made once for the name,
  // with the argument read as JSON; false when the script has another form.
  static bool callNamed(Channel& channel, const std::string& script, JSValueRef* exception);
  // The strings the slices name, protected until unprotectAll; false when one is not kept.
  bool resolve(Channel& channel, std::uint64_t pageId,
               const std::vector<KeptArguments::Slice>& slices, std::vector<JSValueRef>& texts);
  Channel* channelFor(std::uint64_t pageId);
  static void release(Channel& channel);
  static JSValueRef onEvent(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                            const JSValueRef arguments[], JSValueRef* exception);
  static gboolean onReadable(gint, GIOCondition, gpointer self);
  static gboolean onBell(gint, GIOCondition, gpointer self);
  static gboolean onIdle(gpointer self);

  BridgeLink& link_;
  WebKitWebExtension* extension_;
  KeptArguments& kept_;
  std::unordered_map<std::uint64_t, Channel> channels_;
  // Taken from the client and not run yet, in the order sent; every way of running takes
  // from the front, so the order holds whichever way runs a callback.
  std::deque<bridge::BridgeClient::Evaluation> pending_;
  int watchedFd_ = -1;
  guint watch_ = 0;
  // The shared ring's bell of the connection watched, when it has one.
  guint bellWatch_ = 0;
  guint idle_ = 0;
  static inline const Running* running_ = nullptr;
};

}  // namespace tavrin::webext
