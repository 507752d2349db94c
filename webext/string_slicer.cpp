/*
 * Cuts strings with two small script functions that live in a global context of their own. The
 * constructor compiles both or leaves both null, and call turns a missing function, a thrown
 * exception or a result that is not a string into null, so callers need only one test.
 */
#include "webext/string_slicer.h"

#include "webext/script_string.h"

namespace tavrin::webext {

// The context shares the page's group, since values can pass only between contexts of one group.
StringSlicer::StringSlicer(JSContextRef pageContext)
    : context_(JSGlobalContextCreateInGroup(JSContextGetGroup(pageContext), nullptr)) {
  if (!context_) return;
  ScriptString source(
      "[function (text, start, end) { return text.slice(start, end); },"
      " function (text, start, end) {"
      "   const last = text.charCodeAt(end - 1);"
      "   if (end < text.length && last >= 0xD800 && last <= 0xDBFF) end--;"
      "   return text.slice(start, end); }]");
  JSValueRef made = JSEvaluateScript(context_, source.get(), nullptr, nullptr, 1, nullptr);
  JSObjectRef pair =
      made && JSValueIsObject(context_, made) ? JSValueToObject(context_, made, nullptr) : nullptr;
  JSValueRef slice = pair ? JSObjectGetPropertyAtIndex(context_, pair, 0, nullptr) : nullptr;
  JSValueRef whole = pair ? JSObjectGetPropertyAtIndex(context_, pair, 1, nullptr) : nullptr;
  if (!slice || !whole || !JSValueIsObject(context_, slice) || !JSValueIsObject(context_, whole))
    return;
  slice_ = JSValueToObject(context_, slice, nullptr);
  sliceWhole_ = JSValueToObject(context_, whole, nullptr);
  // The engine does not see references held in this object's fields, so without protection both
  // functions could be collected.
  JSValueProtect(context_, slice_);
  JSValueProtect(context_, sliceWhole_);
}

StringSlicer::~StringSlicer() {
  if (slice_) JSValueUnprotect(context_, slice_);
  if (sliceWhole_) JSValueUnprotect(context_, sliceWhole_);
  if (context_) JSGlobalContextRelease(context_);
}

JSValueRef StringSlicer::call(JSObjectRef function, JSValueRef text, size_t start,
                              size_t end) const {
  if (!function) return nullptr;
  JSValueRef arguments[] = {text, JSValueMakeNumber(context_, static_cast<double>(start)),
                            JSValueMakeNumber(context_, static_cast<double>(end))};
  JSValueRef piece = JSObjectCallAsFunction(context_, function, nullptr, 3, arguments, nullptr);
  return piece && JSValueIsString(context_, piece) ? piece : nullptr;
}

JSValueRef StringSlicer::slice(JSValueRef text, size_t start, size_t end) const {
  return call(slice_, text, start, end);
}

// For "abc" and an emoji, five units, a cut from 0 to 4 ends after the leading surrogate and gives
// "abc"; from 3 to 4 it gives an empty string.
JSValueRef StringSlicer::sliceWhole(JSValueRef text, size_t start, size_t end) const {
  return call(sliceWhole_, text, start, end);
}

}  // namespace tavrin::webext
