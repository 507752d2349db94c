#include "webext/text_decoding.h"

#include "channel/parallel_copy.h"
#include "webext/script_string.h"

namespace tavrin::webext {

TextDecoding::TextDecoding(WebKitWebExtension* extension)
    : extension_(extension), world_(webkit_script_world_new()) {}

TextDecoding::~TextDecoding() {
  forget();
  g_object_unref(world_);
}

void TextDecoding::forget() {
  dropRoom();
  if (decode_) JSValueUnprotect(context_, decode_);
  if (context_) JSGlobalContextRelease(context_);
  decode_ = nullptr;
  context_ = nullptr;
}

bool TextDecoding::prepare(std::uint64_t pageId) {
  WebKitWebPage* page = extension_ ? webkit_web_extension_get_page(extension_, pageId) : nullptr;
  WebKitFrame* frame = page ? webkit_web_page_get_main_frame(page) : nullptr;
  if (!frame) return false;
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world_);
  if (!context) return false;
  // The retained global keeps its address from being reused by a later one.
  if (context == context_) return decode_ != nullptr;
  forget();
  context_ = JSGlobalContextRetain(context);
  // A leading byte order mark stays in the text, as every other byte does.
  ScriptString source(
      "(function () { const decoder = new TextDecoder('utf-8', {ignoreBOM: true});"
      " return (bytes, length) => decoder.decode(bytes.subarray(0, length)); })()");
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  if (!made || !JSValueIsObject(context_, made)) return false;
  decode_ = JSValueToObject(context_, made, nullptr);
  JSValueProtect(context_, decode_);
  return true;
}

void TextDecoding::dropRoom() {
  if (room_) JSValueUnprotect(context_, room_);
  room_ = nullptr;
  roomSize_ = 0;
}

char* TextDecoding::roomFor(size_t size) {
  // A much shorter text gets an array of its own size: the long one's is given back.
  if (room_ && (size > roomSize_ || size < roomSize_ / 2)) dropRoom();
  if (!room_) {
    room_ = JSObjectMakeTypedArray(context_, kJSTypedArrayTypeUint8Array, size, nullptr);
    if (!room_) return nullptr;
    JSValueProtect(context_, room_);
    roomSize_ = size;
  }
  // The engine may move an array's bytes, so their address is asked each time.
  return static_cast<char*>(JSObjectGetTypedArrayBytesPtr(context_, room_, nullptr));
}

JSValueRef TextDecoding::decode(std::uint64_t pageId, std::string_view text) {
  if (!prepare(pageId)) return nullptr;
  char* room = roomFor(text.size());
  if (!room) return nullptr;
  bridge::copyInParallel(room, text.data(), text.size());
  JSValueRef arguments[] = {room_, JSValueMakeNumber(context_, static_cast<double>(text.size()))};
  JSValueRef string = JSObjectCallAsFunction(context_, decode_, nullptr, 2, arguments, nullptr);
  return string && JSValueIsString(context_, string) ? string : nullptr;
}

}  // namespace tavrin::webext
