#include "webext/text_decoding.h"

#include <cstring>

#include "webext/script_string.h"

namespace tavrin::webext {

TextDecoding::TextDecoding(WebKitWebExtension* extension)
    : extension_(extension), world_(webkit_script_world_new()) {}

TextDecoding::~TextDecoding() {
  forget();
  g_object_unref(world_);
}

void TextDecoding::forget() {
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
      " return (bytes) => decoder.decode(bytes); })()");
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  if (!made || !JSValueIsObject(context_, made)) return false;
  decode_ = JSValueToObject(context_, made, nullptr);
  JSValueProtect(context_, decode_);
  return true;
}

JSValueRef TextDecoding::decode(std::uint64_t pageId, std::string_view text) {
  if (!prepare(pageId)) return nullptr;
  JSObjectRef bytes =
      JSObjectMakeTypedArray(context_, kJSTypedArrayTypeUint8Array, text.size(), nullptr);
  void* room = bytes ? JSObjectGetTypedArrayBytesPtr(context_, bytes, nullptr) : nullptr;
  if (!room) return nullptr;
  std::memcpy(room, text.data(), text.size());
  JSValueRef arguments[] = {bytes};
  JSValueRef string = JSObjectCallAsFunction(context_, decode_, nullptr, 1, arguments, nullptr);
  return string && JSValueIsString(context_, string) ? string : nullptr;
}

}  // namespace tavrin::webext
