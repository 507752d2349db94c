#include "webext/string_slicer.h"

#include "webext/script_string.h"

namespace tavrin::webext {

StringSlicer::StringSlicer(JSContextRef pageContext)
    : context_(JSGlobalContextCreateInGroup(JSContextGetGroup(pageContext), nullptr)) {
  if (!context_) return;
  ScriptString source("(function (text, start, end) { return text.slice(start, end); })");
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  if (!made || !JSValueIsObject(context_, made)) return;
  slice_ = JSValueToObject(context_, made, nullptr);
  JSValueProtect(context_, slice_);
}

StringSlicer::~StringSlicer() {
  if (slice_) JSValueUnprotect(context_, slice_);
  if (context_) JSGlobalContextRelease(context_);
}

JSValueRef StringSlicer::slice(JSValueRef text, size_t start, size_t end) const {
  if (!slice_) return nullptr;
  JSValueRef arguments[] = {text, JSValueMakeNumber(context_, static_cast<double>(start)),
                            JSValueMakeNumber(context_, static_cast<double>(end))};
  JSValueRef piece = JSObjectCallAsFunction(context_, slice_, nullptr, 3, arguments, nullptr);
  return piece && JSValueIsString(context_, piece) ? piece : nullptr;
}

}  // namespace tavrin::webext
