#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "bridge/bridge_pages.h"
#include "bridge/kept_texts.h"
#include "bridge/page_scripts.h"
#include "bridge/script_result.h"
#include "channel/origin_policy.h"
#include "channel/wire_reader.h"
#include "channel/wire_writer.h"
#include "platform/file_descriptor.h"

namespace tavrin::bridge {

class WebViewDelegate;
class BridgeClass;

// Answers the requests of one connected web process: installs the script root object, calls
// operations and reads and writes fields of its pages' bridge objects. Every request gets one
// answer; an unknown page, object or name is answered with a script error or undefined. The
// one-way Release gets none.
class BridgeDispatcher {
 public:
  BridgeDispatcher(BridgePages& pages, const OriginPolicy& policy);
  ~BridgeDispatcher();

  // The connection a page's callbacks go back through once it has installed the page.
  void setScriptSink(std::weak_ptr<ScriptSink> sink) {
    sink_ = sink;
    kept_ = std::make_shared<KeptTexts>(std::move(sink));
  }

  // The token the connection's web process presented: its requests may use only the pages
  // whose views that process announced this token through.
  void setToken(std::string token) { token_ = std::move(token); }
  // An Install for a known page whose view has not named this connection's token (yet).
  bool waitsForPageToken(protocol::Kind kind, std::string_view body) const;

  // `body` is the frame after its kind; the answer is appended to `reply`.
  void handle(protocol::Kind kind, std::string_view body, WireWriter& reply);
  // A descriptor that came over the connection's socket, for the decoded call that follows.
  void receivedDescriptor(platform::FileDescriptor fd);
  // The descriptor the reply just made must carry, if any.
  platform::FileDescriptor takeOutgoingDescriptor() { return std::move(outgoing_); }
  // Appends a Failure: the calling script gets an exception with this message.
  static void failure(std::string_view message, WireWriter& reply);

 private:
  struct Target;

  void install(WireReader& in, WireWriter& reply);
  void call(WireReader& in, WireWriter& reply);
  void decodedCall(WireReader& in, WireWriter& reply);
  void decodedOpen(WireReader& in, WireWriter& reply);
  void decodedWritten(WireReader& in, WireWriter& reply);
  static void refuse(std::string_view reason, WireWriter& reply);
  void getField(WireReader& in, WireWriter& reply);
  void setField(WireReader& in, WireWriter& reply);
  void release(WireReader& in);
  void unkept(WireReader& in);
  // One-way: nothing is answered.
  void console(WireReader& in);

  bool allowed(std::string_view frameUrl);
  bool ownsPage(const WebViewDelegate& delegate) const;
  // Finds the page and the object; answers a failure and null when either is unknown.
  WebViewDelegate* page(std::uint64_t pageId, std::string_view frameUrl, WireWriter& reply);

  void describeClasses(const ScriptResult& value, WireWriter& reply, std::uint32_t& count);
  void describe(const BridgeClass& bridgeClass, WireWriter& reply);
  void writeValue(const ScriptResult& value, WebViewDelegate& delegate, WireWriter& reply);
  void result(const ScriptResult& value, WebViewDelegate& delegate, WireWriter& reply,
              KeptTexts* kept = nullptr);

  BridgePages& pages_;
  const OriginPolicy& policy_;
  std::unordered_set<std::uint32_t> describedClasses_;
  std::string lastAllowedUrl_;
  std::weak_ptr<ScriptSink> sink_;
  std::shared_ptr<KeptTexts> kept_;
  std::string token_;
  std::deque<platform::FileDescriptor> descriptors_;
  // The base64ToFile call whose bytes the web process is writing, from its DecodedOpen to its
  // DecodedWritten; any other frame between them ends it.
  struct OpenDecoded;
  std::unique_ptr<OpenDecoded> open_;
  platform::FileDescriptor outgoing_;
};

}  // namespace tavrin::bridge
