#include "webext/base64_decoding.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "channel/utf16_text.h"
#include "webext/script_string.h"

namespace tavrin::webext {

namespace {
constexpr size_t kPieceBytes = Base64Decoding::kPieceUnits / 4 * 3;

// [find, decode, slice, piece]: the text's place in an argument ([start, end] or -1), the
// bytes written into the piece for a slice of the argument (-1 when the engine refuses it or
// does not read all of it), a slice of a string, and the engine's array the bytes go to.
constexpr const char* kHelpers = R"((function (pieceBytes) {
  if (typeof Uint8Array.prototype.setFromBase64 !== "function") return null;
  const key = '"base64String":"';
  const piece = new Uint8Array(pieceBytes);
  return [
    function (text) {
      const at = text.indexOf(key);
      if (at < 0) return -1;
      const start = at + key.length, end = text.indexOf('"', start);
      return end < 0 ? -1 : [start, end];
    },
    function (text, start, end) {
      try {
        const done = piece.setFromBase64(text.slice(start, end));
        return done.read === end - start ? done.written : -1;
      } catch (e) {
        return -1;
      }
    },
    function (text, start, end) { return text.slice(start, end); },
    piece];
}))";

JSObjectRef objectAt(JSContextRef context, JSObjectRef array, unsigned index) {
  JSValueRef value = JSObjectGetPropertyAtIndex(context, array, index, nullptr);
  return value && JSValueIsObject(context, value) ? JSValueToObject(context, value, nullptr)
                                                  : nullptr;
}
}  // namespace

Base64Decoding::Base64Decoding(JSContextRef pageContext)
    : context_(JSGlobalContextCreateInGroup(JSContextGetGroup(pageContext), nullptr)) {
  if (!context_) return;
  ScriptString source(kHelpers);
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  JSObjectRef maker =
      made && JSValueIsObject(context_, made) ? JSValueToObject(context_, made, nullptr) : nullptr;
  JSValueRef helpers = maker ? call(maker, {number(kPieceBytes)}) : nullptr;
  if (!helpers || !JSValueIsObject(context_, helpers)) return;
  JSObjectRef array = JSValueToObject(context_, helpers, nullptr);
  find_ = objectAt(context_, array, 0);
  decode_ = objectAt(context_, array, 1);
  slice_ = objectAt(context_, array, 2);
  piece_ = objectAt(context_, array, 3);
  for (JSObjectRef each : {find_, decode_, slice_, piece_})
    if (each) JSValueProtect(context_, each);
  if (!find_ || !decode_ || !slice_ || !piece_) decode_ = nullptr;
}

Base64Decoding::~Base64Decoding() {
  for (JSObjectRef each : {find_, decode_, slice_, piece_})
    if (each) JSValueUnprotect(context_, each);
  if (context_) JSGlobalContextRelease(context_);
}

bool Base64Decoding::applies(std::string_view scriptName, size_t length) {
  return length >= kDecodedFrom &&
         (scriptName == "base64ToFile" || scriptName == "base64ToImageFile");
}

JSValueRef Base64Decoding::call(JSObjectRef function,
                                std::initializer_list<JSValueRef> arguments) const {
  return JSObjectCallAsFunction(context_, function, nullptr, arguments.size(), arguments.begin(),
                                nullptr);
}

JSValueRef Base64Decoding::number(size_t value) const {
  return JSValueMakeNumber(context_, static_cast<double>(value));
}

std::optional<Base64Decoding::Place> Base64Decoding::find(JSValueRef argument) const {
  JSValueRef found = call(find_, {argument});
  if (!found || !JSValueIsObject(context_, found)) return std::nullopt;
  JSObjectRef pair = JSValueToObject(context_, found, nullptr);
  double start =
      JSValueToNumber(context_, JSObjectGetPropertyAtIndex(context_, pair, 0, nullptr), nullptr);
  double end =
      JSValueToNumber(context_, JSObjectGetPropertyAtIndex(context_, pair, 1, nullptr), nullptr);
  if (!(start >= 0 && end >= start)) return std::nullopt;
  return Place{static_cast<size_t>(start), static_cast<size_t>(end)};
}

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

std::optional<size_t> Base64Decoding::decodeInto(JSValueRef argument, Place place,
                                                 std::string_view last) {
  const auto* piece =
      static_cast<const char*>(JSObjectGetTypedArrayBytesPtr(context_, piece_, nullptr));
  if (!piece) return std::nullopt;
  if (!region_) region_ = bridge::DecodedBytes::create();
  if (!region_) return std::nullopt;
  size_t written = 0;
  for (size_t start = place.start; start < place.end; start += kPieceUnits) {
    size_t end = std::min(place.end, start + kPieceUnits);
    // Every piece but the last is whole groups of the alphabet: any white space, padding or
    // other character the engine lets through shows as fewer bytes than the units imply.
    std::optional<size_t> expected = kPieceBytes;
    if (end == place.end) expected = expectedBytes(end - start, last.substr(last.size() - 2));
    if (!expected) return std::nullopt;
    JSValueRef got = call(decode_, {argument, number(start), number(end)});
    if (!got || JSValueToNumber(context_, got, nullptr) != static_cast<double>(*expected))
      return std::nullopt;
    if (!region_->write(written, std::string_view(piece, *expected))) return std::nullopt;
    written += *expected;
  }
  return written;
}

std::string Base64Decoding::utf8Of(JSValueRef text) const {
  if (!text || !JSValueIsString(context_, text)) return {};
  ScriptString string(JSValueToStringCopy(context_, text, nullptr));
  size_t length = JSStringGetLength(string.get());
  std::string out(length * 3, '\0');
  out.resize(bridge::utf8FromUtf16(JSStringGetCharactersPtr(string.get()), length, out.data()));
  return out;
}

std::optional<Base64Decoding::Decoded> Base64Decoding::decode(JSValueRef argument, size_t length) {
  if (!decode_) return std::nullopt;
  std::optional<Place> place = find(argument);
  if (!place) return std::nullopt;
  size_t units = place->end - place->start;
  if (units < 2) return std::nullopt;
  size_t lastUnits = units % 4 == 0 ? 4 : units % 4;
  if (lastUnits == 1) return std::nullopt;
  std::string last =
      utf8Of(call(slice_, {argument, number(place->end - lastUnits), number(place->end)}));
  if (last.size() != lastUnits) return std::nullopt;
  std::optional<size_t> size = decodeInto(argument, *place, last);
  if (!size) return std::nullopt;
  std::string text = utf8Of(call(slice_, {argument, number(0), number(place->start)}));
  size_t at = text.size();
  text += utf8Of(call(slice_, {argument, number(place->end), number(length)}));
  return Decoded{std::move(text), at, units, std::move(last), region_->fd(), *size};
}

}  // namespace tavrin::webext
