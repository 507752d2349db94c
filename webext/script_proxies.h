#pragma once
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "channel/parallel_utf8.h"
#include "webext/base64_decoding.h"
#include "webext/bridge_link.h"
#include "webext/kept_arguments.h"
#include "webext/script_string.h"
#include "webext/string_slicer.h"
#include "webext/text_decoding.h"

namespace tavrin::webext {

// The frame a proxy was made for: every request from it names its page and document.
struct FrameBinding {
  std::uint64_t pageId;
  std::string frameUrl;
};

// The script side of the bridge objects, written against the JavaScriptCore C interface: a
// proxy object per native object, whose callable names are method objects and whose visible
// fields are properties read and written through the application. No behaviour of any bridge
// object lives here: every call is forwarded and its answer returned as it comes.
class ScriptProxies {
 public:
  // Long answered texts become strings through `decoding` when it is there.
  ScriptProxies(BridgeLink& link, KeptArguments& kept, TextDecoding* decoding = nullptr);
  ~ScriptProxies();
  ScriptProxies(const ScriptProxies&) = delete;
  ScriptProxies& operator=(const ScriptProxies&) = delete;

  // Makes the root object from the answer to an Install request (the reader stands at its
  // value) and sets it on the frame's window object under the three root names.
  void installRoot(JSGlobalContextRef context, std::shared_ptr<FrameBinding> frame,
                   bridge::WireReader& answer);

 private:
  struct Proxy;
  struct Method;
  struct HandleLease;

  JSClassRef classFor(std::uint32_t classId);
  JSObjectRef makeProxy(JSContextRef context, const std::shared_ptr<FrameBinding>& frame,
                        std::uint64_t handle, std::uint32_t classId);
  JSValueRef readValue(JSContextRef context, const std::shared_ptr<FrameBinding>& frame,
                       bridge::WireReader& in);
  // `text` is the value's string when it is one.
  void writeArgument(JSContextRef context, JSValueRef value, JSStringRef text,
                     bridge::WireWriter& out);
  // A call's string arguments that the answer asks to keep.
  struct CallTexts {
    const JSValueRef* arguments;
    const std::vector<ScriptString>& texts;
  };
  // Sends the request begun on the link and turns the answer into a script value or exception.
  JSValueRef answer(JSContextRef context, const std::shared_ptr<FrameBinding>& frame,
                    JSValueRef* exception, const CallTexts* call = nullptr);
  JSValueRef readAnswer(JSContextRef context, const std::shared_ptr<FrameBinding>& frame,
                        bridge::protocol::Kind kind, bridge::WireReader& in, JSValueRef* exception,
                        const CallTexts* call);
  // The call of `method` with its Base64 text decoded here (webext/base64_decoding.h); null
  // when that does not apply or the application refused it, and the call goes as it stands.
  JSValueRef callDecoded(JSContextRef context, const Method& method, const CallTexts& call,
                         JSValueRef* exception);
  // The call of base64ToFile with its bytes written here into the file the application opened
  // for it. Null when the application did not open one: with `tryRegion` set the call goes as
  // callDecoded's through a region, else as it stands.
  JSValueRef writeDecoded(JSContextRef context, const Method& method, const CallTexts& call,
                          const Base64Decoding::Found& found, JSValueRef* exception,
                          bool& tryRegion);
  // Begins a request of `kind` with the call's argument, its Base64 text left out.
  bridge::WireWriter& decodedRequest(bridge::protocol::Kind kind, const Method& method,
                                     const Base64Decoding::Found& found);
  void keepTexts(JSContextRef context, std::uint64_t pageId, const CallTexts& call,
                 bridge::WireReader& in);

  static JSValueRef callMethod(JSContextRef context, JSObjectRef function, JSObjectRef self,
                               size_t count, const JSValueRef arguments[], JSValueRef* exception);
  static JSValueRef getField(JSContextRef context, JSObjectRef object, JSStringRef name,
                             JSValueRef* exception);
  static bool setField(JSContextRef context, JSObjectRef object, JSStringRef name, JSValueRef value,
                       JSValueRef* exception);
  static void finalizeProxy(JSObjectRef object);
  static void finalizeMethod(JSObjectRef object);

  BridgeLink& link_;
  KeptArguments& kept_;
  TextDecoding* answerDecoding_;
  // Made with the first long string a page passes.
  std::unique_ptr<StringSlicer> slicer_;
  std::unique_ptr<bridge::ParallelUtf8> converter_;
  // Made with the first call that may be decoded.
  std::unique_ptr<Base64Decoding> base64Decoding_;
  // The connection and kept text of the last decoded call whose callback hands its text back:
  // until that callback ran here, the application may read the decoded bytes again.
  const bridge::BridgeClient* lentOn_ = nullptr;
  std::uint64_t lentTo_ = 0;
  std::uint64_t keptFirst_ = 0;
  JSClassRef proxyBase_;
  JSClassRef method_;
  std::unordered_map<std::uint32_t, JSClassRef> classes_;
};

}  // namespace tavrin::webext
