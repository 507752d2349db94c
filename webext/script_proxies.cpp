/*
 * Gives a page's script objects that stand for the application's native ones, and turns calls and
 * field accesses on them into requests over the link, each answered before the script goes on.
 * installRoot builds the first proxy; more arise wherever readValue meets an object in an answer.
 * The engine's callbacks find their frame and handle in the object's private data, begin a
 * request, write the operands and let answer send it, or callDecoded when the call's text is
 * decoded on this side. The link holds the request being built, so one must be sent or dropped
 * before the next begins.
 */
#include "webext/script_proxies.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "channel/utf16_text.h"
#include "webext/script_string.h"

namespace tavrin::webext {

using bridge::protocol::Kind;
using bridge::protocol::Tag;

// One handout of a handle, shared by the proxy made of it and the proxy's methods: given back
// to the application when the last of them is collected.
struct ScriptProxies::HandleLease {
  // The link must outlive every lease, since the destructor runs whenever the collector drops the
  // last holder, not at a moment this code chooses.
  BridgeLink& link;
  std::uint64_t pageId;
  std::uint64_t handle;
  ~HandleLease() { link.release(pageId, handle); }
};

// Private data of a proxy object: allocated in makeProxy and deleted in finalizeProxy. The owner
// is a plain pointer, so the ScriptProxies must still exist whenever script reads or sets a field.
struct ScriptProxies::Proxy {
  ScriptProxies* owner;
  std::shared_ptr<FrameBinding> frame;
  std::uint64_t handle;
  std::shared_ptr<HandleLease> lease;
};

// Private data of a method object. It has its own frame, handle and lease because script can take
// a method off its object and call it after the proxy is collected; callMethod goes by this data
// and ignores the `this` of the call.
struct ScriptProxies::Method {
  ScriptProxies* owner;
  std::shared_ptr<FrameBinding> frame;
  std::uint64_t handle;
  std::string name;
  std::shared_ptr<HandleLease> lease;
};

namespace {
constexpr const char* kRootNames[] = {"tavrin", "quillojs", "QVXLabJs"};

// Writes the script string as a protocol text straight into the request frame. Measured
// against the engine's own UTF-8 conversion, which reads a one-byte string without a UTF-16
// copy: that conversion, and the page's own TextEncoder, take several times as long for
// megabytes of ASCII as the UTF-16 copy and this conversion together.
void writeScriptText(JSStringRef string, bridge::WireWriter& out) {
  size_t length = JSStringGetLength(string);
  // A UTF-16 unit gives at most three UTF-8 bytes, and a surrogate pair four for its two units, so
  // three per unit is enough. For one "é", three bytes are reserved and two written; the frame is
  // then cut to start + 2 and the length set to 2.
  size_t lengthAt = out.reserveTail(4);
  size_t start = out.reserveTail(length * 3);
  size_t written = bridge::utf8FromUtf16(JSStringGetCharactersPtr(string), length, out.at(start));
  out.shrink(start + written);
  out.patchU32(lengthAt, static_cast<std::uint32_t>(written));
}

// A long string is read in pieces: the engine's UTF-16 copy of each piece is small enough to
// stay in memory already in use, where a copy of the whole string is megabytes of fresh memory
// to fault in. False, having written nothing, when a piece cannot be had.
constexpr size_t kPiecedFrom = 1 << 20;
// Answered texts from this length on go through the extension's own decoder.
constexpr size_t kDecodedFrom = 64 * 1024;
constexpr size_t kPiece = 1 << 16;

bool writePieces(const StringSlicer& slicer, JSContextRef context, JSValueRef value, size_t length,
                 bridge::WireWriter& out) {
  size_t lengthAt = out.reserveTail(4);
  size_t start = out.reserveTail(length * 3);
  size_t written = 0;
  for (size_t at = 0; at < length;) {
    // A piece has at most 65536 units. If unit 65535 is a leading surrogate, the first piece
    // yields 65535 units and the next reads from 65535 to 131071. Only a full piece is ever
    // shortened, so `at` advances on every turn.
    size_t end = std::min(length, at + kPiece);
    JSValueRef piece = slicer.slice(value, at, end);
    ScriptString text(piece ? JSValueToStringCopy(context, piece, nullptr) : nullptr);
    size_t units = text.get() ? JSStringGetLength(text.get()) : 0;
    if (units != end - at) {
      // Takes back the length and the reserved text but not the tag written before them, so
      // writeArgument can go on with writeScriptText under the same tag.
      out.shrink(lengthAt);
      return false;
    }
    const JSChar* chars = JSStringGetCharactersPtr(text.get());
    // A surrogate pair that the cut splits is read whole with the next piece.
    if (end < length && chars[units - 1] >= 0xD800 && chars[units - 1] <= 0xDBFF) --units;
    written += bridge::utf8FromUtf16(chars, units, out.at(start) + written);
    at += units;
  }
  out.shrink(start + written);
  out.patchU32(lengthAt, static_cast<std::uint32_t>(written));
  return true;
}

constexpr const char* kTooLarge = "the arguments of this call are too large for the native bridge";

// The call's string arguments, each read once; null for the other arguments.
std::vector<ScriptString> callTexts(JSContextRef context, size_t count,
                                    const JSValueRef arguments[]) {
  std::vector<ScriptString> texts;
  texts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Other arguments get a null entry instead of being skipped, which keeps texts[i] and
    // arguments[i] the same argument for writeArgument and keepTexts.
    bool isString = JSValueGetType(context, arguments[i]) == kJSTypeString;
    texts.emplace_back(isString ? JSValueToStringCopy(context, arguments[i], nullptr) : nullptr);
  }
  return texts;
}

// The UTF-16 lengths of the call's texts added up: no fewer bytes than that cross.
size_t textLengths(const std::vector<ScriptString>& texts) {
  size_t total = 0;
  for (const ScriptString& text : texts)
    if (text.get()) total += JSStringGetLength(text.get());
  return total;
}

void throwError(JSContextRef context, std::string_view message, JSValueRef* exception) {
  if (!exception) return;
  ScriptString text = stringFromUtf8(message);
  JSValueRef argument = JSValueMakeString(context, text.get());
  *exception = JSObjectMakeError(context, 1, &argument, nullptr);
}

bool hasField(const ClassInfo& info, const std::string& name) {
  for (const ClassInfo::Field& field : info.fields)
    if (field.name == name) return true;
  return false;
}

// Passes no place for an exception, so a property the engine will not set is passed over silently.
void setProperty(JSContextRef context, JSObjectRef object, const std::string& name,
                 JSValueRef value, JSPropertyAttributes attributes) {
  ScriptString key(name.c_str());
  JSObjectSetProperty(context, object, key.get(), value, attributes, nullptr);
}
}  // namespace

ScriptProxies::ScriptProxies(BridgeLink& link, KeptArguments& kept, TextDecoding* decoding)
    : link_(link), kept_(kept), answerDecoding_(decoding) {
  // Parent of every class made in classFor. It lets writeArgument recognise a proxy of whatever
  // class with one test, and its finalizer serves them all; the derived classes set none, so the
  // private data is deleted once.
  JSClassDefinition base = kJSClassDefinitionEmpty;
  base.className = "NativeObject";
  base.finalize = &ScriptProxies::finalizeProxy;
  proxyBase_ = JSClassCreate(&base);

  JSClassDefinition method = kJSClassDefinitionEmpty;
  method.className = "NativeMethod";
  method.callAsFunction = &ScriptProxies::callMethod;
  method.finalize = &ScriptProxies::finalizeMethod;
  method_ = JSClassCreate(&method);
}

ScriptProxies::~ScriptProxies() {
  for (auto& [id, jsClass] : classes_) JSClassRelease(jsClass);
  JSClassRelease(method_);
  JSClassRelease(proxyBase_);
}

// Makes the engine class of a native class on first use and keeps it for later proxies. Without
// class information the result is null and nothing is stored, so a later call asks the link again.
JSClassRef ScriptProxies::classFor(std::uint32_t classId) {
  if (auto found = classes_.find(classId); found != classes_.end()) return found->second;
  const ClassInfo* info = link_.classInfo(classId);
  if (!info) return nullptr;
  // Fields whose value may change at any time are read through the application on every
  // access; the root's other fields are set once per installation as plain properties.
  std::vector<JSStaticValue> values;
  for (const ClassInfo::Field& field : info->fields) {
    if (field.flags & bridge::protocol::kFieldOnlyAtInstallation) continue;
    // A field without the writable flag is marked read-only and also gets no setter below, so no
    // assignment to it reaches the application.
    JSPropertyAttributes attributes = kJSPropertyAttributeDontDelete;
    if (!(field.flags & bridge::protocol::kFieldWritable))
      attributes |= kJSPropertyAttributeReadOnly;
    values.push_back(JSStaticValue{
        field.name.c_str(), &ScriptProxies::getField,
        (field.flags & bridge::protocol::kFieldWritable) ? &ScriptProxies::setField : nullptr,
        attributes});
  }
  // The engine reads the table up to an entry with a null name.
  values.push_back(JSStaticValue{nullptr, nullptr, nullptr, 0});
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = info->name.c_str();
  definition.parentClass = proxyBase_;
  definition.staticValues = values.data();
  JSClassRef made = JSClassCreate(&definition);
  classes_.emplace(classId, made);
  return made;
}

JSObjectRef ScriptProxies::makeProxy(JSContextRef context,
                                     const std::shared_ptr<FrameBinding>& frame,
                                     std::uint64_t handle, std::uint32_t classId) {
  // Made first, so that a handout no proxy is made of is given back at once.
  std::shared_ptr<HandleLease> lease(new HandleLease{link_, frame->pageId, handle});
  JSClassRef jsClass = classFor(classId);
  // Asked for even when classFor found its class ready made, because the operation names are only
  // in the class information.
  const ClassInfo* info = link_.classInfo(classId);
  if (!jsClass || !info) return nullptr;
  JSObjectRef proxy = JSObjectMake(context, jsClass, new Proxy{this, frame, handle, lease});
  // An object made from a class does not inherit from Function.prototype by itself. A throwaway
  // function supplies that prototype, so that call, apply and bind work on the methods as on
  // ordinary functions.
  JSObjectRef someFunction = JSObjectMakeFunctionWithCallback(context, nullptr, nullptr);
  JSValueRef functionPrototype = JSObjectGetPrototype(context, someFunction);
  for (const std::string& name : info->operations) {
    // A field and an operation of the same name (the dock's badge): the field is what script
    // sees, as with the scripting bridge of old; setting the method would call its setter.
    if (hasField(*info, name)) continue;
    // Each method shares the proxy's lease: with three methods there are four holders besides the
    // local one, and a single method still referenced by script keeps the handle in use.
    JSObjectRef method =
        JSObjectMake(context, method_, new Method{this, frame, handle, name, lease});
    JSObjectSetPrototype(context, method, functionPrototype);
    setProperty(context, proxy, name, method,
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete);
  }
  return proxy;
}

// Reads a handle and class id, then a count of name and value pairs. The pairs become fixed
// properties of the root; they are how a field that classFor leaves out as set only at
// installation gets its value.
void ScriptProxies::installRoot(JSGlobalContextRef context, std::shared_ptr<FrameBinding> frame,
                                bridge::WireReader& in) {
  if (in.tag() != Tag::Object) return;
  std::uint64_t handle = in.u64();
  std::uint32_t classId = in.u32();
  JSObjectRef root = makeProxy(context, frame, handle, classId);
  if (!root || !in.ok()) return;
  for (std::uint32_t count = in.u32(); count > 0 && in.ok(); --count) {
    std::string name(in.text());
    JSValueRef value = readValue(context, frame, in);
    setProperty(context, root, name, value,
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete);
  }
  // The root is put on the window only after the whole answer was read, so a truncated one leaves
  // the page without a root instead of with half of one.
  if (!in.ok()) return;
  JSObjectRef global = JSContextGetGlobalObject(context);
  for (const char* name : kRootNames)
    setProperty(context, global, name, root, kJSPropertyAttributeNone);
}

JSValueRef ScriptProxies::readValue(JSContextRef context,
                                    const std::shared_ptr<FrameBinding>& frame,
                                    bridge::WireReader& in) {
  switch (in.tag()) {
    case Tag::Text: {
      // From 65536 bytes on the decoder is tried first; when it gives null, the same bytes take
      // the ordinary conversion below.
      std::string_view bytes = in.text();
      if (bytes.size() >= kDecodedFrom && answerDecoding_)
        if (JSValueRef decoded = answerDecoding_->decode(frame->pageId, bytes)) return decoded;
      ScriptString text = stringFromUtf8(bytes);
      return JSValueMakeString(context, text.get());
    }
    case Tag::Number:
      return JSValueMakeNumber(context, in.f64());
    case Tag::List: {
      std::uint32_t count = in.u32();
      std::vector<JSValueRef> items;
      // The reader's state is tested on each turn, so a count larger than the data ends the loop
      // at the first failed read. Items may be lists or objects themselves, read by recursion.
      for (std::uint32_t i = 0; i < count && in.ok(); ++i)
        items.push_back(readValue(context, frame, in));
      return JSObjectMakeArray(context, items.size(), items.data(), nullptr);
    }
    case Tag::Object: {
      // Both numbers are taken from the reader before the proxy is tried, so when none can be made
      // the value becomes undefined and the reader still stands at the next value.
      std::uint64_t handle = in.u64();
      std::uint32_t classId = in.u32();
      if (JSObjectRef proxy = makeProxy(context, frame, handle, classId)) return proxy;
      return JSValueMakeUndefined(context);
    }
    case Tag::Null:
      return JSValueMakeNull(context);
    default:
      return JSValueMakeUndefined(context);
  }
}

// Writes one tagged value. Only a text already converted by the caller can take the route in
// pieces; setField passes null, and its string is converted here.
void ScriptProxies::writeArgument(JSContextRef context, JSValueRef value, JSStringRef text,
                                  bridge::WireWriter& out) {
  switch (JSValueGetType(context, value)) {
    case kJSTypeString: {
      out.tag(Tag::Text);
      if (text && JSStringGetLength(text) >= kPiecedFrom) {
        if (!slicer_) slicer_ = std::make_unique<StringSlicer>(context);
        if (writePieces(*slicer_, context, value, JSStringGetLength(text), out)) return;
      }
      if (text) return writeScriptText(text, out);
      ScriptString copy(JSValueToStringCopy(context, value, nullptr));
      writeScriptText(copy.get(), out);
      return;
    }
    case kJSTypeNumber:
      out.tag(Tag::Number);
      out.f64(JSValueToNumber(context, value, nullptr));
      return;
    // There is no tag for booleans here: true crosses as the number 1 and false as 0.
    case kJSTypeBoolean:
      out.tag(Tag::Number);
      out.f64(JSValueToBoolean(context, value) ? 1 : 0);
      return;
    case kJSTypeNull:
      out.tag(Tag::Null);
      return;
    case kJSTypeUndefined:
      out.tag(Tag::Undefined);
      return;
    case kJSTypeObject:
      // A proxy goes back as its handle alone, which is how script passes one native object to
      // another's method.
      if (JSValueIsObjectOfClass(context, value, proxyBase_)) {
        auto* proxy =
            static_cast<Proxy*>(JSObjectGetPrivate(JSValueToObject(context, value, nullptr)));
        out.tag(Tag::Object);
        out.u64(proxy->handle);
        return;
      }
      break;
    default:
      break;
  }
  // Plain objects, arrays, functions and types without a case above cross as a bare tag, with none
  // of their content.
  out.tag(Tag::ScriptValue);
}

JSValueRef ScriptProxies::answer(JSContextRef context, const std::shared_ptr<FrameBinding>& frame,
                                 JSValueRef* exception, const CallTexts* call) {
  Kind kind;
  // Starts out empty and is set by the exchange to read the reply.
  bridge::WireReader in{std::string_view()};
  if (!link_.exchange(kind, in)) {
    throwError(context, "the native bridge is not connected", exception);
    return JSValueMakeUndefined(context);
  }
  return readAnswer(context, frame, kind, in, exception, call);
}

JSValueRef ScriptProxies::readAnswer(JSContextRef context,
                                     const std::shared_ptr<FrameBinding>& frame, Kind kind,
                                     bridge::WireReader& in, JSValueRef* exception,
                                     const CallTexts* call) {
  if (kind == Kind::Result) {
    JSValueRef value = readValue(context, frame, in);
    // Bytes left after the value list the texts to keep. They follow it in the frame, so the value
    // must be read first; keepTexts may fail the reader, which is why its state is tested only
    // afterwards.
    if (call && in.ok() && !in.atEnd()) keepTexts(context, frame->pageId, *call, in);
    if (in.ok()) return value;
    throwError(context, "the native bridge sent a malformed answer", exception);
  } else {
    // An answer of another kind carries a message, which becomes the script's exception.
    throwError(context, in.text(), exception);
  }
  return JSValueMakeUndefined(context);
}

JSValueRef ScriptProxies::callMethod(JSContextRef context, JSObjectRef function, JSObjectRef,
                                     size_t count, const JSValueRef arguments[],
                                     JSValueRef* exception) {
  auto* method = static_cast<Method*>(JSObjectGetPrivate(function));
  ScriptProxies& self = *method->owner;
  if (!self.link_.isConnected()) {
    throwError(context, "the native bridge is not connected", exception);
    return JSValueMakeUndefined(context);
  }
  // A frame the application would not take ends the connection: such a call fails alone,
  // before its texts are converted when their lengths already tell.
  std::vector<ScriptString> texts = callTexts(context, count, arguments);
  if (textLengths(texts) > bridge::protocol::kMaxFrame) {
    throwError(context, kTooLarge, exception);
    return JSValueMakeUndefined(context);
  }
  // Null from callDecoded means the call has not been carried out, and the ordinary request below
  // sends it. On a lost connection it returns undefined with an exception set instead, so that
  // call is not sent a second time.
  if (count == 1 && texts[0].get() &&
      Base64Decoding::applies(method->name, JSStringGetLength(texts[0].get()))) {
    CallTexts call{arguments, texts};
    if (JSValueRef value = self.callDecoded(context, *method, call, exception)) return value;
  }
  bridge::WireWriter& out = self.link_.request(Kind::Call);
  out.u64(method->frame->pageId);
  out.text(method->frame->frameUrl);
  out.u64(method->handle);
  out.text(method->name);
  out.u32(static_cast<std::uint32_t>(count));
  for (size_t i = 0; i < count; ++i) self.writeArgument(context, arguments[i], texts[i].get(), out);
  // The earlier test counts UTF-16 units, this one real bytes. A text of half the limit in
  // three-byte characters passes the first and comes to one and a half times the limit here; the
  // frame is then dropped unsent.
  if (out.size() > bridge::protocol::kMaxFrame) {
    out.reset();
    throwError(context, kTooLarge, exception);
    return JSValueMakeUndefined(context);
  }
  CallTexts call{arguments, texts};
  return self.answer(context, method->frame, exception, &call);
}

JSValueRef ScriptProxies::callDecoded(JSContextRef context, const Method& method,
                                      const CallTexts& call, JSValueRef* exception) {
  if (!base64Decoding_) base64Decoding_ = std::make_unique<Base64Decoding>(context);
  // If the text kept for the last decoded call is still held, or the connection has changed since,
  // the decoder must leave its region before it decodes again.
  if (lentTo_ && (kept_.holds(lentTo_) || link_.client() != lentOn_))
    base64Decoding_->leaveRegion();
  // Cleared before the early returns below, so a failed or refused attempt leaves no old id for
  // the next call to test.
  lentTo_ = 0;
  std::optional<Base64Decoding::Decoded> decoded =
      base64Decoding_->decode(call.arguments[0], JSStringGetLength(call.texts[0].get()));
  if (!decoded) return nullptr;
  bridge::WireWriter& out = link_.request(Kind::DecodedCall);
  out.u64(method.frame->pageId);
  out.text(method.frame->frameUrl);
  out.u64(method.handle);
  out.text(method.name);
  out.text(decoded->argument);
  out.u64(decoded->at);
  out.u64(decoded->units);
  out.u64(decoded->size);
  out.text(decoded->last);
  Kind kind;
  bridge::WireReader in{std::string_view()};
  if (!link_.exchangeWithDescriptor(decoded->fd, kind, in)) {
    throwError(context, "the native bridge is not connected", exception);
    return JSValueMakeUndefined(context);
  }
  if (kind == Kind::Refused) return nullptr;
  // keepTexts sets this only if the answer keeps argument 0. If it does so under id 7, lentTo_
  // becomes 7 and the next decoded call asks whether 7 is still held; otherwise it stays zero and
  // the region can be used again.
  keptFirst_ = 0;
  JSValueRef value = readAnswer(context, method.frame, kind, in, exception, &call);
  lentTo_ = keptFirst_;
  lentOn_ = link_.client();
  return value;
}

// Reads a count, then an argument index and an id for each text to keep. An entry that names no
// string argument fails the reader, which readAnswer reports as a malformed answer; entries before
// it are already kept.
void ScriptProxies::keepTexts(JSContextRef context, std::uint64_t pageId, const CallTexts& call,
                              bridge::WireReader& in) {
  for (std::uint32_t count = in.u32(); count > 0 && in.ok(); --count) {
    std::uint32_t index = in.u32();
    std::uint64_t id = in.u64();
    if (!in.ok()) return;
    // Only what this call passed as a string can be kept.
    if (index >= call.texts.size() || !call.texts[index].get()) {
      in.fail();
      return;
    }
    kept_.keep(context, pageId, id, call.arguments[index],
               JSStringGetLength(call.texts[index].get()));
    if (index == 0) keptFirst_ = id;
  }
}

JSValueRef ScriptProxies::getField(JSContextRef context, JSObjectRef object, JSStringRef name,
                                   JSValueRef* exception) {
  auto* proxy = static_cast<Proxy*>(JSObjectGetPrivate(object));
  // Null tells the engine that this object does not supply the property, and the lookup goes on
  // elsewhere.
  if (!proxy) return nullptr;
  ScriptProxies& self = *proxy->owner;
  // Reading a field without a connection gives undefined and no exception, unlike a method call,
  // which throws.
  if (!self.link_.isConnected()) return JSValueMakeUndefined(context);
  bridge::WireWriter& out = self.link_.request(Kind::GetField);
  out.u64(proxy->frame->pageId);
  out.text(proxy->frame->frameUrl);
  out.u64(proxy->handle);
  writeScriptText(name, out);
  return self.answer(context, proxy->frame, exception);
}

bool ScriptProxies::setField(JSContextRef context, JSObjectRef object, JSStringRef name,
                             JSValueRef value, JSValueRef* exception) {
  auto* proxy = static_cast<Proxy*>(JSObjectGetPrivate(object));
  if (!proxy) return false;
  ScriptProxies& self = *proxy->owner;
  // True tells the engine the assignment was dealt with, so it does not store the value on the
  // proxy itself.
  if (!self.link_.isConnected()) return true;
  bridge::WireWriter& out = self.link_.request(Kind::SetField);
  out.u64(proxy->frame->pageId);
  out.text(proxy->frame->frameUrl);
  out.u64(proxy->handle);
  writeScriptText(name, out);
  self.writeArgument(context, value, nullptr, out);
  // The answer is awaited for its exception; its value is dropped.
  self.answer(context, proxy->frame, exception);
  return true;
}

// Runs during collection and so touches no script value. Deleting the data drops one share of the
// lease, and the last share releases the handle.
void ScriptProxies::finalizeProxy(JSObjectRef object) {
  delete static_cast<Proxy*>(JSObjectGetPrivate(object));
}

void ScriptProxies::finalizeMethod(JSObjectRef object) {
  delete static_cast<Method*>(JSObjectGetPrivate(object));
}

}  // namespace tavrin::webext
