#pragma once
#include <JavaScriptCore/JavaScript.h>
#include <glib.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "webext/bridge_link.h"
#include "webext/kept_arguments.h"

namespace tavrin::webext {

// Runs the script callbacks that the application sends for a page, in order, each in the
// page's main frame at a later turn of the loop, never inside a bridge call. Each runs as the
// listener of an event dispatched on a private event target made before the page's own
// script, so the page engine treats it as it treats any event: the promise jobs it queues run
// right after it, and an exception it throws is reported as uncaught. A script that refers to
// kept arguments runs as the body of a function that is handed their slices.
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
    JSGlobalContextRef context = nullptr;
    JSObjectRef target = nullptr;
    JSObjectRef dispatch = nullptr;
    JSObjectRef eventClass = nullptr;
    // String.prototype.slice as it was before the page's script ran.
    JSObjectRef slice = nullptr;
  };
  // What the event being dispatched runs.
  struct Running {
    const std::string* script;
    const std::vector<JSValueRef>* texts;
  };

  void watchConnection();
  void schedule();
  void takeAndRun();
  void run(const bridge::BridgeClient::Evaluation& evaluation);
  void dispatch(Channel& channel, const std::string& script, const std::vector<JSValueRef>& texts);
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
  std::vector<bridge::BridgeClient::Evaluation> pending_;
  int watchedFd_ = -1;
  guint watch_ = 0;
  // The shared ring's bell of the connection watched, when it has one.
  guint bellWatch_ = 0;
  guint idle_ = 0;
  static inline const Running* running_ = nullptr;
};

}  // namespace tavrin::webext
