// A web-process extension for bench/jsc_probe only: the same no-op native functions written
// against the JavaScriptCore C interface and against its GLib wrappers, to compare their cost.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {
// Does no work, so its time is that of crossing from script into C and back.
JSValueRef noopC(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[],
                 JSValueRef*) {
  return JSValueMakeUndefined(context);
}

// Takes a text argument to UTF-8, as a bridge call does.
JSValueRef textC(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                 const JSValueRef arguments[], JSValueRef*) {
  if (count < 1) return JSValueMakeUndefined(context);
  JSStringRef text = JSValueToStringCopy(context, arguments[0], nullptr);
  // The size is a worst case and includes the terminating NUL, so the conversion cannot be cut
  // short.
  std::string bytes(JSStringGetMaximumUTF8CStringSize(text), '\0');
  // The count includes the NUL: the page's 16 letters give 17.
  size_t written = JSStringGetUTF8CString(text, bytes.data(), bytes.size());
  JSStringRelease(text);
  return JSValueMakeNumber(context, static_cast<double>(written));
}

// Evaluates its text argument as a script, as a callback text is evaluated.
JSValueRef evaluateC(JSContextRef context, JSObjectRef, JSObjectRef, size_t count,
                     const JSValueRef arguments[], JSValueRef* exception) {
  if (count < 1) return JSValueMakeUndefined(context);
  JSStringRef text = JSValueToStringCopy(context, arguments[0], nullptr);
  // A null this-object means the global object, so the script finds the page's cb. An error thrown
  // by the script goes out through `exception` to the calling page.
  JSValueRef value = JSEvaluateScript(context, text, nullptr, nullptr, 1, exception);
  JSStringRelease(text);
  return value;
}

void noopGlib() {}

// The wrapper has converted the argument to UTF-8 before this runs, so the conversion is part of
// the measured call. Adding 1 for the NUL gives the same 17 as textC.
double textGlib(const char* text) {
  return text ? static_cast<double>(std::char_traits<char>::length(text) + 1) : 0;
}

// The key serves as both property name and function name. The global object keeps the function
// alive, so only the key is released here.
void setC(JSGlobalContextRef context, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), key,
                      JSObjectMakeFunctionWithCallback(context, key, callback),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(key);
}

// Each load gives the frame a fresh global object, so the functions are set again every time,
// before the page's own scripts run.
void onCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  setC(context, "noopC", noopC);
  setC(context, "textC", textC);
  setC(context, "evaluateC", evaluateC);
  JSCContext* glib = webkit_frame_get_js_context_for_script_world(frame, world);
  // The declared return and parameter types must match the C signature of the callback, since the
  // compiler cannot check them through G_CALLBACK.
  JSCValue* noop = jsc_value_new_function(glib, "noopGlib", G_CALLBACK(noopGlib), nullptr, nullptr,
                                          G_TYPE_NONE, 0);
  JSCValue* text = jsc_value_new_function(glib, "textGlib", G_CALLBACK(textGlib), nullptr, nullptr,
                                          G_TYPE_DOUBLE, 1, G_TYPE_STRING);
  jsc_context_set_value(glib, "noopGlib", noop);
  jsc_context_set_value(glib, "textGlib", text);
  // The context's properties hold the functions from here on; these calls drop only the local
  // references.
  g_object_unref(noop);
  g_object_unref(text);
  g_object_unref(glib);
}
}  // namespace

// WebKit looks this function up by its exact name in the loaded module, so it needs C linkage and
// default visibility.
extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize(
    WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onCleared), nullptr);
}
