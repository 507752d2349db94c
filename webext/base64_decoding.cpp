/*
 * Finds the Base64 text inside a writer call's argument and decodes it with helper functions run
 * in a separate script context. The constructor builds the helpers and the piece arrays, locate
 * describes where the text stands, and decode or decodeInto walks it in pieces, giving up at the
 * first whose decoded size is not the one pieceBytes expects. A failed set-up shows as a null
 * decode_, which makes locate find nothing, so the decoding methods must be given a Found that
 * locate made.
 */
#include "webext/base64_decoding.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "channel/piece_writer.h"
#include "channel/utf16_text.h"
#include "webext/script_string.h"

namespace tavrin::webext {

namespace {
// Four characters carry three bytes: 1048576 units give 786432 bytes, the size of each piece
// array.
constexpr size_t kPieceBytes = Base64Decoding::kPieceUnits / 4 * 3;

// [find, decode, slice, pieces]: where the text starts in an argument, or the next quote from
// a place (-1 when there is none), the bytes written into a piece for a slice of the argument
// (-1 when the engine refuses it or does not read all of it), a slice of a string, and the
// engine's arrays the bytes go to.
constexpr const char* kHelpers = R"((function (pieceBytes, count) {
  if (typeof Uint8Array.prototype.setFromBase64 !== "function") return null;
  const key = '"base64String":"';
  const pieces = [];
  for (let i = 0; i < count; i++) pieces.push(new Uint8Array(pieceBytes));
  return [
    function (text, from) {
      if (from !== undefined) return text.indexOf('"', from);
      const at = text.indexOf(key);
      return at < 0 ? -1 : at + key.length;
    },
    function (text, start, end, index) {
      try {
        const done = pieces[index].setFromBase64(text.slice(start, end));
        return done.read === end - start ? done.written : -1;
      } catch (e) {
        return -1;
      }
    },
    function (text, start, end) { return text.slice(start, end); },
    pieces];
}))";

// Answers null for an entry that is not an object, where JSValueToObject would wrap a primitive.
JSObjectRef objectAt(JSContextRef context, JSObjectRef array, unsigned index) {
  JSValueRef value = JSObjectGetPropertyAtIndex(context, array, index, nullptr);
  return value && JSValueIsObject(context, value) ? JSValueToObject(context, value, nullptr)
                                                  : nullptr;
}
}  // namespace

// The new context joins the page's context group because values can be passed only between
// contexts of one group; the page's string is later an argument to this context's functions.
Base64Decoding::Base64Decoding(JSContextRef pageContext)
    : context_(JSGlobalContextCreateInGroup(JSContextGetGroup(pageContext), nullptr)) {
  if (!context_) return;
  ScriptString source(kHelpers);
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  JSObjectRef maker =
      made && JSValueIsObject(context_, made) ? JSValueToObject(context_, made, nullptr) : nullptr;
  JSValueRef helpers = maker ? call(maker, {number(kPieceBytes), number(kPieces)}) : nullptr;
  // The maker answers null instead of an array when the engine has no setFromBase64; decode_ then
  // stays null.
  if (!helpers || !JSValueIsObject(context_, helpers)) return;
  JSObjectRef array = JSValueToObject(context_, helpers, nullptr);
  find_ = objectAt(context_, array, 0);
  decode_ = objectAt(context_, array, 1);
  slice_ = objectAt(context_, array, 2);
  pieces_ = objectAt(context_, array, 3);
  // The engine's collector does not see references held in C++ members, so they are protected by
  // hand. Protecting pieces_ also keeps the arrays inside it alive.
  for (JSObjectRef each : {find_, decode_, slice_, pieces_})
    if (each) JSValueProtect(context_, each);
  for (size_t i = 0; pieces_ && i < kPieces; ++i) {
    JSObjectRef piece = objectAt(context_, pieces_, static_cast<unsigned>(i));
    pieceBytes_[i] =
        piece ? static_cast<const char*>(JSObjectGetTypedArrayBytesPtr(context_, piece, nullptr))
              : nullptr;
    if (!pieceBytes_[i]) decode_ = nullptr;
  }
  if (!find_ || !decode_ || !slice_ || !pieces_) decode_ = nullptr;
}

Base64Decoding::~Base64Decoding() {
  for (JSObjectRef each : {find_, decode_, slice_, pieces_})
    if (each) JSValueUnprotect(context_, each);
  if (context_) JSGlobalContextRelease(context_);
}

// The length is that of the whole argument, not of the Base64 text alone: 65536 units or more
// pass.
bool Base64Decoding::applies(std::string_view scriptName, size_t length) {
  return length >= kDecodedFrom &&
         (scriptName == "base64ToFile" || scriptName == "base64ToImageFile");
}

// An exception is not fetched: it shows as a null result, which find and decodePiece turn into -1
// and utf8Of into an empty text.
JSValueRef Base64Decoding::call(JSObjectRef function,
                                std::initializer_list<JSValueRef> arguments) const {
  return JSObjectCallAsFunction(context_, function, nullptr, arguments.size(), arguments.begin(),
                                nullptr);
}

JSValueRef Base64Decoding::number(size_t value) const {
  return JSValueMakeNumber(context_, static_cast<double>(value));
}

std::optional<size_t> Base64Decoding::find(JSValueRef argument, std::optional<size_t> from) const {
  JSValueRef found = from ? call(find_, {argument, number(*from)}) : call(find_, {argument});
  double at = found ? JSValueToNumber(context_, found, nullptr) : -1;
  // Written this way round so that NaN is refused along with -1.
  if (!(at >= 0)) return std::nullopt;
  return static_cast<size_t>(at);
}

std::optional<size_t> Base64Decoding::decodePiece(JSValueRef argument, size_t start, size_t end,
                                                  size_t piece) const {
  JSValueRef got = call(decode_, {argument, number(start), number(end), number(piece)});
  double written = got ? JSValueToNumber(context_, got, nullptr) : -1;
  if (!(written >= 0)) return std::nullopt;
  return static_cast<size_t>(written);
}

// Eight units ending in "A=" leave 7 characters: one whole group and 3 over, so 3 + 2 = 5 bytes.
// Ending in "==" they leave 6, so 3 + 1 = 4 bytes. Seven units without padding also give 5, since
// padding may be left out altogether.
std::optional<size_t> Base64Decoding::expectedBytes(size_t length, std::string_view tail) {
  size_t pads = 0;
  for (auto at = tail.rbegin(); at != tail.rend() && *at == '=' && pads < 2; ++at) ++pads;
  size_t characters = length - std::min(length, pads);
  size_t partial = characters % 4;
  // A lone character is no group; padding must complete its group, which the engine insists
  // on and the writer does not ("AB=").
  if (partial == 1 || (pads > 0 && partial + pads != 4)) return std::nullopt;
  return characters / 4 * 3 + (partial == 0 ? 0 : partial - 1);
}

std::string Base64Decoding::utf8Of(JSValueRef text) const {
  if (!text || !JSValueIsString(context_, text)) return {};
  ScriptString string(JSValueToStringCopy(context_, text, nullptr));
  size_t length = JSStringGetLength(string.get());
  // One UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair takes four for its two
  // units), so the buffer has room for the longest result before it is cut to size.
  std::string out(length * 3, '\0');
  out.resize(bridge::utf8FromUtf16(JSStringGetCharactersPtr(string.get()), length, out.data()));
  return out;
}

// For {"base64String":"QUJD"} the text starts at 17 and closes at 21, so units is 4 and last is
// "QUJD"; the argument that remains is {"base64String":""} with at 17.
std::optional<Base64Decoding::Found> Base64Decoding::locate(JSValueRef argument,
                                                            size_t length) const {
  std::optional<size_t> start = decode_ ? find(argument) : std::nullopt;
  std::optional<size_t> close = start ? find(argument, *start) : std::nullopt;
  if (!close || *close - *start < 2) return std::nullopt;
  size_t units = *close - *start;
  // Eight units end in a full group of 4, ten in a group of 2. A single unit left over cannot form
  // a byte.
  size_t lastUnits = units % 4 == 0 ? 4 : units % 4;
  if (lastUnits == 1) return std::nullopt;
  std::string last = utf8Of(call(slice_, {argument, number(*close - lastUnits), number(*close)}));
  // A non-ASCII character takes more bytes than units, so the sizes differ for it, as they do when
  // the slice failed.
  if (last.size() != lastUnits) return std::nullopt;
  std::string text = utf8Of(call(slice_, {argument, number(0), number(*start)}));
  // Counted in UTF-8 bytes, so it can exceed the start in units: by one for each "é" ahead of the
  // text.
  size_t textAt = text.size();
  text += utf8Of(call(slice_, {argument, number(*close), number(length)}));
  return Found{std::move(text), textAt, units, std::move(last), *start, *close};
}

std::optional<size_t> Base64Decoding::pieceBytes(const Found& found, size_t at, size_t end) const {
  // Whole pieces of the alphabet decode to exactly three bytes for four characters: white
  // space, padding or anything else the engine lets through shows as fewer bytes, a quote as a
  // refusal. The last piece must give what the writer's rules give it.
  if (end < found.close) return kPieceBytes;
  // locate refuses a last group of one character, so there are two to take here. Pieces are a
  // multiple of four units long, so the last one has the same remainder as the whole text.
  return expectedBytes(end - at, std::string_view(found.last).substr(found.last.size() - 2));
}

std::optional<Base64Decoding::Decoded> Base64Decoding::decode(JSValueRef argument,
                                                              const Found& found) {
  if (!region_) region_ = bridge::DecodedBytes::create();
  if (!region_) return std::nullopt;
  // Each call writes from the region's start, over the bytes of the call before, unless
  // leaveRegion came between.
  size_t written = 0;
  for (size_t at = found.start; at < found.close; at += kPieceUnits) {
    size_t end = std::min(found.close, at + kPieceUnits);
    std::optional<size_t> expected = pieceBytes(found, at, end);
    // An empty optional compares unequal to a number, so a refusal by the engine ends the decoding
    // just as a wrong size does.
    if (!expected || decodePiece(argument, at, end, 0) != *expected) return std::nullopt;
    if (!region_->write(written, std::string_view(pieceBytes_[0], *expected))) return std::nullopt;
    written += *expected;
  }
  return Decoded{region_->fd(), written};
}

Base64Decoding::Written Base64Decoding::decodeInto(JSValueRef argument, const Found& found,
                                                   platform::FileDescriptor file) {
  bridge::PieceWriter writer(std::move(file));
  bool whole = true;
  // Counts on without wrapping, while the array index wraps: piece 4 is the first to reuse an
  // array, array 0, and waitFor(1) before it waits for the first write.
  size_t piece = 0;
  for (size_t at = found.start; at < found.close && whole; at += kPieceUnits, ++piece) {
    size_t end = std::min(found.close, at + kPieceUnits);
    // The piece's array is free again once the write that used it last is done.
    if (piece >= kPieces) writer.waitFor(piece - kPieces + 1);
    // A failed write leaves whole true: whole speaks of the text alone, and the outcome carries
    // the error.
    if (writer.failed()) break;
    std::optional<size_t> expected = pieceBytes(found, at, end);
    size_t index = piece % kPieces;
    // A piece that does not match is not written, but those before it may already be in the file.
    whole = expected && decodePiece(argument, at, end, index) == *expected;
    if (whole) writer.add(pieceBytes_[index], *expected);
  }
  bridge::PieceWriter::Outcome outcome = writer.finish();
  return Written{outcome.written, outcome.error, whole};
}

}  // namespace tavrin::webext
