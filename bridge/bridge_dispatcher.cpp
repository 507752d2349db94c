/*
 * Turns a frame from a web process into work on native bridge objects and writes the answer into
 * the reply. handle() picks a method by kind; the request methods check the frame's origin and
 * that the page carries this connection's token, find the target by handle in the page's table,
 * run it and encode the outcome. Class descriptions go out ahead of the values that name them,
 * once per dispatcher. State that lives between frames includes the classes already described, the
 * last allowed URL, received descriptors, and a decoded write that one request opens and a later
 * one finishes.
 */
#include "bridge/bridge_dispatcher.h"

#include <exception>
#include <utility>
#include <vector>

#include "bridge/bridge_class.h"
#include "bridge/decoded_base64.h"
#include "bridge/script_error.h"
#include "bridge/web_view_delegate.h"

namespace tavrin::bridge {

using protocol::Kind;
using protocol::Tag;

namespace {
// The script error's whole text, a NUL included.
std::string_view messageOf(const std::exception& error) {
  if (const auto* scriptError = dynamic_cast<const ScriptError*>(&error))
    return scriptError->message();
  // what() is a C string, so a text with a NUL inside would end there: "a", NUL, "b" would arrive
  // as "a". That is why ScriptError is asked for its own message first.
  return error.what();
}

// Only a text carries the origin. An object handle is looked up in the table of the given page, so
// the caller must have settled the page first. An unexpected tag fails the reader, and the
// placeholder returned then must not be used: callers check in.ok() before they run anything.
Argument readArgument(WireReader& in, WebViewDelegate& delegate,
                      const ArgumentOrigin* origin = nullptr) {
  switch (in.tag()) {
    case Tag::Null:
      return Argument::none();
    case Tag::Text:
      return Argument::text(in.text(), origin);
    case Tag::Number:
      return Argument::number(in.f64());
    case Tag::Object:
      return Argument::opaque(delegate.handles().object(in.u64()));
    case Tag::Undefined:
    case Tag::ScriptValue:
      return Argument::opaque();
    default:
      in.fail();
      return Argument::none();
  }
}
}  // namespace

// What decodedOpen leaves for decodedWritten. The strings are copies because the views of the
// opening frame point into a body that is gone by the time the next frame is handled; the shared
// pointer keeps the target alive in between.
struct BridgeDispatcher::OpenDecoded {
  std::uint64_t pageId;
  std::string frameUrl;
  std::shared_ptr<BridgeObject> object;
  std::string argument;
  std::uint64_t at;
  std::uint64_t units;
  std::string last;
  std::unique_ptr<DecodedWrite> write;
};

namespace {
// The fields that the frames of a decoded Base64 call begin with.
struct DecodedFrameHead {
  // The views here point into the frame's body, so whatever must outlast the frame has to be
  // copied.
  std::uint64_t pageId;
  std::string_view frameUrl;
  std::uint64_t handle;
  std::string_view name;
  std::string_view text;
  std::uint64_t at;
  std::uint64_t units;
};

// The reads follow the order of the fields on the wire and must not be rearranged. Nothing is
// checked here: a caller reads its own remaining fields and then tests in.ok() once for the whole
// frame.
DecodedFrameHead readDecodedFrameHead(WireReader& in) {
  DecodedFrameHead head;
  head.pageId = in.u64();
  head.frameUrl = in.text();
  head.handle = in.u64();
  head.name = in.text();
  head.text = in.text();
  head.at = in.u64();
  head.units = in.u64();
  return head;
}
}  // namespace

BridgeDispatcher::BridgeDispatcher(BridgePages& pages, const OriginPolicy& policy)
    : pages_(pages), policy_(policy) {}

// Defined here, where OpenDecoded is a complete type, because destroying the unique_ptr that holds
// one needs its definition.
BridgeDispatcher::~BridgeDispatcher() = default;

// A request leaves its answer in the reply; the one-way kinds are not handed the reply and leave
// it untouched, even when they are malformed.
void BridgeDispatcher::handle(Kind kind, std::string_view body, WireWriter& reply) {
  WireReader in(body);
  // The one-way frames the extension sends along with a request may come between the two.
  bool oneWay = kind == Kind::Release || kind == Kind::Console || kind == Kind::Unkept;
  // An opened write is good only for the DecodedWritten that follows it. Open, Console, Written
  // finishes the write; Open, Call, Written drops it at the Call, and the Written then fails as
  // malformed.
  if (open_ && kind != Kind::DecodedWritten && !oneWay) open_.reset();
  switch (kind) {
    case Kind::Install:
      return install(in, reply);
    case Kind::Call:
      return call(in, reply);
    case Kind::DecodedCall:
      return decodedCall(in, reply);
    case Kind::DecodedOpen:
      return decodedOpen(in, reply);
    case Kind::DecodedWritten:
      return decodedWritten(in, reply);
    case Kind::GetField:
      return getField(in, reply);
    case Kind::SetField:
      return setField(in, reply);
    case Kind::Release:
      return release(in);
    case Kind::Console:
      return console(in);
    case Kind::Unkept:
      return unkept(in);
    default:
      return failure("the bridge does not know this request", reply);
  }
}

// False once the view is gone. The test for an empty token keeps a dispatcher that has no token
// yet from matching a view that has none either.
bool BridgeDispatcher::ownsPage(const WebViewDelegate& delegate) const {
  auto view = delegate.webView().lock();
  return view && !token_.empty() && view->bridgeToken() == token_;
}

// Peeks at the page id without handling the frame, so the same body can be tried again later. A
// malformed frame or an unknown page does not wait: install() can turn those down at once, and
// waiting is only for a page that exists but does not name this token.
bool BridgeDispatcher::waitsForPageToken(Kind kind, std::string_view body) const {
  if (kind != Kind::Install) return false;
  WireReader in(body);
  std::uint64_t pageId = in.u64();
  WebViewDelegate* delegate = in.ok() ? pages_.find(pageId) : nullptr;
  return delegate && !ownsPage(*delegate);
}

void BridgeDispatcher::console(WireReader& in) {
  std::uint64_t pageId = in.u64();
  std::string_view sourceUrl = in.text();
  std::uint32_t line = in.u32();
  std::string_view message = in.text();
  // Nobody waits for an answer to a console message, so a malformed one is dropped without a word.
  if (!in.ok()) return;
  // Only a page of this connection's own process logs.
  if (WebViewDelegate* delegate = pages_.find(pageId); delegate && ownsPage(*delegate))
    delegate->addMessageToConsole(sourceUrl, line, message);
}

// Frames tend to ask again and again with the same URL, so the last one allowed skips the policy.
// Refusals are not remembered and go through the policy each time.
bool BridgeDispatcher::allowed(std::string_view frameUrl) {
  if (!lastAllowedUrl_.empty() && frameUrl == lastAllowedUrl_) return true;
  if (!policy_.allows(frameUrl)) return false;
  lastAllowedUrl_ = frameUrl;
  return true;
}

// Returns null after writing the failure itself, so a caller must simply return; writing another
// frame would answer the request twice. A page of another process gets the same message as one
// that does not exist.
WebViewDelegate* BridgeDispatcher::page(std::uint64_t pageId, std::string_view frameUrl,
                                        WireWriter& reply) {
  if (!allowed(frameUrl)) {
    failure("this frame's origin may not use the native bridge", reply);
    return nullptr;
  }
  WebViewDelegate* delegate = pages_.find(pageId);
  if (!delegate || !ownsPage(*delegate)) {
    failure("this page has no script root object", reply);
    return nullptr;
  }
  return delegate;
}

void BridgeDispatcher::install(WireReader& in, WireWriter& reply) {
  std::uint64_t pageId = in.u64();
  std::string_view frameUrl = in.text();
  std::string_view origin = in.text();
  if (!in.ok()) return failure("malformed install request", reply);
  // A sandboxed frame of an own page has the page's URL but an opaque origin.
  if (!policy_.allowsDocument(frameUrl, origin)) {
    return refuse("not one of the application's own origins", reply);
  }
  WebViewDelegate* delegate = pages_.find(pageId);
  if (!delegate) {
    return refuse("this page has no script root object", reply);
  }
  if (!ownsPage(*delegate)) {
    return refuse("this page belongs to another web process", reply);
  }
  delegate->webViewDidClearWindowObject();
  if (const auto& scripts = delegate->context().scripts) scripts->attach(sink_, pageId);

  std::shared_ptr<BridgeObject> root = delegate->handles().object(WebViewDelegate::kRootHandle);
  ScriptResult rootValue = ScriptResult::object(root);
  // The fields are read before the reply frame is begun, so their getters run while no frame is
  // half written. The names are pointers into the page's class, not copies.
  std::vector<std::pair<const std::string*, ScriptResult>> settled;
  for (const BridgeClass::Field& field : delegate->bridgeClass().fields()) {
    if (field.changes != BridgeClass::FieldChanges::OnlyAtInstallation) continue;
    ScriptResult value = field.get(*delegate);
    if (!value.isUndefined()) settled.emplace_back(&field.name, std::move(value));
  }

  reply.begin(Kind::Result);
  size_t countAt = reply.reserveTail(4);
  std::uint32_t count = 0;
  // One count covers the classes of the root and of the settled values together, and they are all
  // described before the first value is written, since a value names its class only by id.
  describeClasses(rootValue, reply, count);
  for (const auto& [name, value] : settled) describeClasses(value, reply, count);
  reply.patchU32(countAt, count);
  writeValue(rootValue, *delegate, reply);
  // Fields whose value was undefined were left out above, so this count can be smaller than the
  // number of fields marked as settled at installation.
  reply.u32(static_cast<std::uint32_t>(settled.size()));
  for (const auto& [name, value] : settled) {
    reply.text(*name);
    writeValue(value, *delegate, reply);
  }
  reply.end();
}

void BridgeDispatcher::call(WireReader& in, WireWriter& reply) {
  std::uint64_t pageId = in.u64();
  std::string_view frameUrl = in.text();
  std::uint64_t handle = in.u64();
  std::string_view name = in.text();
  std::uint32_t count = in.u32();
  if (!in.ok()) return failure("malformed call", reply);
  WebViewDelegate* delegate = page(pageId, frameUrl, reply);
  if (!delegate) return;
  std::vector<Argument> arguments;
  // The count is the peer's claim, so it reserves room for 16 at most. A frame that claims four
  // billion arguments costs no more up front; the loop below stops at the first one that cannot be
  // read.
  arguments.reserve(count < 16 ? count : 16);
  // Only the first few arguments can be kept: their origins must not move while the call runs.
  std::vector<ArgumentOrigin> origins;
  // Sized once, before any pointer into it is handed out, as growing it later would move the
  // origins. A call with six arguments gets four origins, and the last two are read with none.
  if (kept_) origins.resize(count < 4 ? count : 4);
  for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
    ArgumentOrigin* origin = i < origins.size() ? &origins[i] : nullptr;
    if (origin) *origin = ArgumentOrigin{kept_, pageId, i};
    arguments.push_back(readArgument(in, *delegate, origin));
  }
  if (!in.ok()) return failure("malformed call arguments", reply);

  // Looked up only after the arguments have been read whole, so a malformed frame never reaches an
  // operation.
  std::shared_ptr<BridgeObject> object = delegate->handles().object(handle);
  if (!object) return failure("unknown native object", reply);
  const BridgeClass& bridgeClass = object->bridgeClass();
  const BridgeClass::Operation* operation = bridgeClass.callable(name);
  if (!operation)
    return failure(bridgeClass.name() + " has no operation named " + std::string(name), reply);
  ScriptResult value;
  try {
    value = operation->invoke(*object, arguments);
  } catch (const std::exception& error) {
    // A failure frame has no place for requests about kept texts. Those made before the throw are
    // dropped, or they would go out with the result of some later call.
    if (kept_) kept_->dropRequests();
    return failure(messageOf(error), reply);
  }
  result(value, *delegate, reply, kept_.get());
}

void BridgeDispatcher::receivedDescriptor(platform::FileDescriptor fd) {
  // Only the decoded call in hand needs one; a peer that sends more only loses them.
  constexpr size_t kMostKept = 2;
  // Drops the oldest: with A and B waiting, the arrival of C leaves B and C.
  if (descriptors_.size() == kMostKept) descriptors_.pop_front();
  descriptors_.push_back(std::move(fd));
}

// Runs a call whose Base64 text the peer has already decoded into memory passed by descriptor.
// When the target cannot take it that way, the answer is Refused and not Failure, which tells the
// peer to make the call with the text.
void BridgeDispatcher::decodedCall(WireReader& in, WireWriter& reply) {
  platform::FileDescriptor memory;
  // Taken before the frame is checked, so that a malformed or refused call still uses up its
  // descriptor and the next call does not pick it up. Without one, the memory stays an invalid
  // descriptor.
  if (!descriptors_.empty()) {
    memory = std::move(descriptors_.front());
    descriptors_.pop_front();
  }
  DecodedFrameHead head = readDecodedFrameHead(in);
  std::uint64_t size = in.u64();
  std::string_view last = in.text();
  // The position may equal the length of the text but not pass it: for a text of 10 bytes, 10 is
  // accepted and 11 is malformed.
  if (!in.ok() || head.at > head.text.size()) return failure("malformed call", reply);
  WebViewDelegate* delegate = page(head.pageId, head.frameUrl, reply);
  if (!delegate) return;
  std::shared_ptr<BridgeObject> object = delegate->handles().object(head.handle);
  // An unknown handle gives a null object, and the cast of null is null, so that case and an
  // object of another kind both end in the refusal below.
  auto* target = dynamic_cast<DecodedBase64Target*>(object.get());
  std::shared_ptr<const DecodedBytes> bytes;
  if (target) bytes = DecodedBytes::adopt(std::move(memory), static_cast<size_t>(size));
  std::optional<ScriptResult> value;
  // Declared outside the try block because the argument holds a pointer to it for the whole call.
  // The text counts as argument 0.
  ArgumentOrigin origin{kept_, head.pageId, 0};
  Argument argument = Argument::text(head.text, kept_ ? &origin : nullptr);
  try {
    if (bytes)
      value = target->callDecoded(head.name, DecodedBase64{argument, static_cast<size_t>(head.at),
                                                           head.units, last, std::move(bytes)});
  } catch (const std::exception& error) {
    if (kept_) kept_->dropRequests();
    return failure(messageOf(error), reply);
  }
  // Empty when the object is no target, when the memory could not be adopted, or when the target
  // itself declined.
  if (!value) {
    if (kept_) kept_->dropRequests();
    return refuse("call with the text", reply);
  }
  result(*value, *delegate, reply, kept_.get());
}

void BridgeDispatcher::refuse(std::string_view reason, WireWriter& reply) {
  reply.begin(Kind::Refused);
  reply.text(reason);
  reply.end();
}

// First half of a decoded call written through a descriptor. The target may answer at once, choose
// the shared region (Opened with 0), or supply a write and a descriptor for the web process
// (Opened with 1). Only the last leaves an open write behind for decodedWritten.
void BridgeDispatcher::decodedOpen(WireReader& in, WireWriter& reply) {
  DecodedFrameHead head = readDecodedFrameHead(in);
  std::string_view last = in.text();
  if (!in.ok() || head.at > head.text.size()) return failure("malformed call", reply);
  WebViewDelegate* delegate = page(head.pageId, head.frameUrl, reply);
  if (!delegate) return;
  std::shared_ptr<BridgeObject> object = delegate->handles().object(head.handle);
  auto* target = dynamic_cast<DecodedBase64Target*>(object.get());
  if (!target) return refuse("call with the text", reply);
  DecodedOpening opening;
  // No origin is attached and no kept requests are written in this half; decodedWritten does both
  // when the call is completed.
  Argument argument = Argument::text(head.text);
  try {
    opening = target->openDecoded(head.name, DecodedBase64{argument, static_cast<size_t>(head.at),
                                                           head.units, last, nullptr});
  } catch (const std::exception& error) {
    return failure(messageOf(error), reply);
  }
  if (opening.answered) return result(*opening.answered, *delegate, reply);
  if (opening.throughRegion) {
    reply.begin(Kind::Opened);
    reply.u8(0);
    reply.end();
    return;
  }
  // Both halves are needed: without the write nothing could be finished here, and without the
  // descriptor the peer would have nowhere to write.
  if (!opening.write || !opening.forWebProcess.valid()) return refuse("call with the text", reply);
  open_ = std::make_unique<OpenDecoded>(OpenDecoded{head.pageId, std::string(head.frameUrl), object,
                                                    std::string(head.text), head.at, head.units,
                                                    std::string(last), std::move(opening.write)});
  outgoing_ = std::move(opening.forWebProcess);
  reply.begin(Kind::Opened);
  reply.u8(1);
  reply.end();
}

void BridgeDispatcher::decodedWritten(WireReader& in, WireWriter& reply) {
  // Taken out first, so the write is used up whatever happens next. A second DecodedWritten finds
  // nothing open and fails.
  std::unique_ptr<OpenDecoded> open = std::move(open_);
  // The braces matter: a braced list is evaluated from left to right, so the fields are read in
  // wire order. Function arguments would give no such promise. A last byte other than 1 reads as
  // false.
  WrittenBytes written{in.u64(), static_cast<int>(in.u32()), in.u8() == 1};
  if (!in.ok() || !open) return failure("malformed call", reply);
  // Checked again and not remembered from the opening, as the page may have closed or changed
  // hands since.
  WebViewDelegate* delegate = page(open->pageId, open->frameUrl, reply);
  if (!delegate) return;
  // Not null here, because decodedOpen stores only an object that passed this same cast.
  auto* target = dynamic_cast<DecodedBase64Target*>(open->object.get());
  std::optional<ScriptResult> value;
  ArgumentOrigin origin{kept_, open->pageId, 0};
  Argument argument = Argument::text(open->argument, kept_ ? &origin : nullptr);
  try {
    value = target->finishDecoded(
        DecodedBase64{argument, static_cast<size_t>(open->at), open->units, open->last, nullptr},
        *open->write, written);
  } catch (const std::exception& error) {
    if (kept_) kept_->dropRequests();
    return failure(messageOf(error), reply);
  }
  if (!value) {
    if (kept_) kept_->dropRequests();
    return refuse("call with the text", reply);
  }
  result(*value, *delegate, reply, kept_.get());
}

void BridgeDispatcher::getField(WireReader& in, WireWriter& reply) {
  std::uint64_t pageId = in.u64();
  std::string_view frameUrl = in.text();
  std::uint64_t handle = in.u64();
  std::string_view name = in.text();
  if (!in.ok()) return failure("malformed field read", reply);
  WebViewDelegate* delegate = page(pageId, frameUrl, reply);
  if (!delegate) return;
  std::shared_ptr<BridgeObject> object = delegate->handles().object(handle);
  if (!object) return failure("unknown native object", reply);
  // A name that script may not see gives null. The read then answers with an empty result instead
  // of a failure.
  const BridgeClass::Field* field = object->bridgeClass().visibleField(name);
  ScriptResult value;
  try {
    if (field) value = field->get(*object);
  } catch (const std::exception& error) {
    return failure(messageOf(error), reply);
  }
  result(value, *delegate, reply);
}

void BridgeDispatcher::setField(WireReader& in, WireWriter& reply) {
  std::uint64_t pageId = in.u64();
  std::string_view frameUrl = in.text();
  std::uint64_t handle = in.u64();
  std::string_view name = in.text();
  if (!in.ok()) return failure("malformed field write", reply);
  WebViewDelegate* delegate = page(pageId, frameUrl, reply);
  if (!delegate) return;
  // Read only once the page is known, because an object argument is resolved in that page's handle
  // table.
  Argument value = readArgument(in, *delegate);
  if (!in.ok()) return failure("malformed field value", reply);
  std::shared_ptr<BridgeObject> object = delegate->handles().object(handle);
  if (!object) return failure("unknown native object", reply);
  const BridgeClass::Field* field = object->bridgeClass().visibleField(name);
  try {
    // A field that script cannot assign keeps its value, as a read-only property does.
    if (field && field->set) field->set(*object, value);
  } catch (const std::exception& error) {
    return failure(messageOf(error), reply);
  }
  result(ScriptResult(), *delegate, reply);
}

void BridgeDispatcher::release(WireReader& in) {
  std::uint64_t pageId = in.u64();
  std::uint64_t handle = in.u64();
  if (!in.ok()) return;
  // A page that has already gone is ignored: its release may still be on the way when it closes.
  if (WebViewDelegate* delegate = pages_.find(pageId)) delegate->handles().release(handle);
}

void BridgeDispatcher::unkept(WireReader& in) {
  std::uint64_t id = in.u64();
  if (in.ok() && kept_) kept_->unkept(id);
}

// The order is fixed: new classes, the value, then requests about kept texts if the caller passes
// them. The count of classes is known only after they are written, so its four bytes are reserved
// and filled in afterwards.
void BridgeDispatcher::result(const ScriptResult& value, WebViewDelegate& delegate,
                              WireWriter& reply, KeptTexts* kept) {
  reply.begin(Kind::Result);
  size_t countAt = reply.reserveTail(4);
  std::uint32_t count = 0;
  describeClasses(value, reply, count);
  reply.patchU32(countAt, count);
  writeValue(value, delegate, reply);
  if (kept) kept->writeRequests(reply);
  reply.end();
}

void BridgeDispatcher::failure(std::string_view message, WireWriter& reply) {
  reply.begin(Kind::Failure);
  reply.text(message);
  reply.end();
}

// Must run over a value before writeValue does. It goes through lists to any depth, so that no
// object inside one names a class the peer has not been told of.
void BridgeDispatcher::describeClasses(const ScriptResult& value, WireWriter& reply,
                                       std::uint32_t& count) {
  if (value.kind() == ScriptResult::Kind::List) {
    for (const ScriptResult& item : value.items()) describeClasses(item, reply, count);
  } else if (value.kind() == ScriptResult::Kind::Object) {
    const BridgeClass& bridgeClass = value.object()->bridgeClass();
    // insert() reports whether the id is new. A list of two objects of one new class adds one
    // description and a count of 1; the next reply with such an object adds none. A description
    // must therefore reach the peer, as it is not repeated.
    if (describedClasses_.insert(bridgeClass.id()).second) {
      describe(bridgeClass, reply);
      ++count;
    }
  }
}

void BridgeDispatcher::describe(const BridgeClass& bridgeClass, WireWriter& reply) {
  reply.u32(bridgeClass.id());
  reply.text(bridgeClass.name());
  size_t countAt = reply.reserveTail(4);
  std::uint32_t callable = 0;
  for (const BridgeClass::Operation& operation : bridgeClass.operations()) {
    // Hidden operations are neither named nor counted, so the count is patched in after the loop:
    // five operations with two hidden give 3.
    if (operation.hidden) continue;
    reply.text(operation.scriptName);
    ++callable;
  }
  reply.patchU32(countAt, callable);
  reply.u32(static_cast<std::uint32_t>(bridgeClass.fields().size()));
  for (const BridgeClass::Field& field : bridgeClass.fields()) {
    reply.text(field.name);
    // The flags are independent bits, so a field can be both writable and settled at installation.
    std::uint8_t flags = 0;
    if (field.set) flags |= protocol::kFieldWritable;
    if (field.changes == BridgeClass::FieldChanges::OnlyAtInstallation)
      flags |= protocol::kFieldOnlyAtInstallation;
    reply.u8(flags);
  }
}

void BridgeDispatcher::writeValue(const ScriptResult& value, WebViewDelegate& delegate,
                                  WireWriter& reply) {
  switch (value.kind()) {
    case ScriptResult::Kind::Undefined:
      reply.tag(Tag::Undefined);
      return;
    case ScriptResult::Kind::Text:
      reply.tag(Tag::Text);
      reply.text(value.text());
      return;
    case ScriptResult::Kind::Number:
      reply.tag(Tag::Number);
      reply.f64(value.number());
      return;
    case ScriptResult::Kind::List:
      reply.tag(Tag::List);
      reply.u32(static_cast<std::uint32_t>(value.items().size()));
      for (const ScriptResult& item : value.items()) writeValue(item, delegate, reply);
      return;
    case ScriptResult::Kind::Object:
      reply.tag(Tag::Object);
      // The handle belongs to this page's table, and the peer names the object by it in later
      // calls, field accesses and releases.
      reply.u64(delegate.handles().handleFor(value.object()));
      reply.u32(value.object()->bridgeClass().id());
      return;
  }
}

}  // namespace tavrin::bridge
