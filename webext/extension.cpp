// The web-process extension's entry point: reads the start-up data and installs the script
// root object on every window-object-cleared of the default script world, in the frames
// whose document is one of the application's own.
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <memory>

#include "webext/bridge_link.h"
#include "webext/callback_runner.h"
#include "webext/console_forwarder.h"
#include "webext/kept_arguments.h"
#include "webext/load_refusal.h"
#include "webext/script_proxies.h"
#include "webext/text_decoding.h"

namespace tavrin::webext {
namespace {

struct Extension {
  BridgeLink link;
  KeptArguments kept{link};
  TextDecoding decoding;
  ScriptProxies proxies{link, kept, &decoding};
  CallbackRunner callbacks;
  ConsoleForwarder console{link};
  Extension(bridge::BridgeStartup startup, WebKitWebExtension* extension)
      : link(std::move(startup)), decoding(extension), callbacks(link, extension, kept) {}
};

// One per web process, for its whole life.
Extension* extension = nullptr;

// The document's security origin as its script sees it: "null" when opaque.
std::string documentOrigin(JSGlobalContextRef context) {
  JSStringRef name = JSStringCreateWithUTF8CString("origin");
  JSValueRef value = JSObjectGetProperty(context, JSContextGetGlobalObject(context), name, nullptr);
  JSStringRelease(name);
  if (!value || !JSValueIsString(context, value)) return "null";
  JSStringRef text = JSValueToStringCopy(context, value, nullptr);
  std::string out(JSStringGetMaximumUTF8CStringSize(text), '\0');
  out.resize(JSStringGetUTF8CString(text, out.data(), out.size()) - 1);
  JSStringRelease(text);
  return out;
}

void installInFrame(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
  const gchar* uri = webkit_frame_get_uri(frame);
  std::string url = uri ? uri : "";
  // Remote and sandboxed documents never get the root object, so they never reach native code.
  if (!extension->link.policy().allows(url)) return;
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  // Read before any script of the document has run, so the page cannot have changed it.
  std::string origin = documentOrigin(context);
  if (!extension->link.policy().allowsDocument(url, origin)) return;
  if (!extension->link.connect()) return;

  auto binding = std::make_shared<FrameBinding>(FrameBinding{webkit_web_page_get_id(page), url});
  bridge::WireWriter& out = extension->link.request(bridge::protocol::Kind::Install);
  out.u64(binding->pageId);
  out.text(binding->frameUrl);
  out.text(origin);
  bridge::protocol::Kind kind;
  bridge::WireReader answer{std::string_view()};
  if (!extension->link.exchange(kind, answer)) {
    std::fprintf(stderr, "tavrin-webext: the application's bridge went away\n");
    return;
  }
  if (kind != bridge::protocol::Kind::Result) return;
  if (webkit_frame_is_main_frame(frame))
    extension->callbacks.mainFrameCleared(binding->pageId, context);
  extension->proxies.installRoot(context, std::move(binding), answer);
}

// The URI of the last load the application itself started in a page.
constexpr const char* kApplicationLoad = "tavrin-application-load";

// Paths the application handed to the page, which it may load though they lie outside the
// public folder; the same grants come over the bridge connection.
constexpr const char* kGrantedFiles = "tavrin-granted-files";

void takeGrants(WebKitWebPage* page, GVariant* parameters) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING_ARRAY)) return;
  gsize count = 0;
  const gchar** paths = g_variant_get_bytestring_array(parameters, &count);
  for (gsize i = 0; i < count; ++i)
    extension->link.grantedFiles().grant(webkit_web_page_get_id(page), paths[i]);
  g_free(paths);
}

gboolean onPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), kGrantedFiles) == 0) {
    takeGrants(page, parameters);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), kApplicationLoad) != 0) return FALSE;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
  g_object_set_data_full(G_OBJECT(page), kApplicationLoad,
                         g_strdup(g_variant_get_string(parameters, nullptr)), g_free);
  return TRUE;
}

// Whether `uri` is the main document the application itself asked this page to load.
bool isApplicationLoad(WebKitWebPage* page, const gchar* uri) {
  auto* loaded = static_cast<const gchar*>(g_object_get_data(G_OBJECT(page), kApplicationLoad));
  return loaded && g_strcmp0(loaded, uri) == 0 &&
         g_strcmp0(webkit_web_page_get_uri(page), uri) == 0;
}

// Refuses the page's loads of files outside the application's public folder: fetches,
// requests, frames, windows and navigations. A navigation the application started, and the
// files the application handed to this page, are let through.
gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                       gpointer) {
  const gchar* uri = webkit_uri_request_get_uri(request);
  if (!uri || extension->link.policy().allowsLoad(uri) || isApplicationLoad(page, uri) ||
      extension->link.grantedFiles().allows(webkit_web_page_get_id(page), uri))
    return FALSE;
  if (refusalOf(extension->link.policy(), uri) == LoadRefusal::Missing)
    std::fprintf(stderr, "tavrin-webext: cannot load %s: the file does not exist\n", uri);
  else
    std::fprintf(stderr, "tavrin-webext: refused to load %s: outside the public folder\n", uri);
  return TRUE;
}

// A closed page's grants go with it.
void onPageGone(gpointer pageId, GObject*) {
  extension->link.grantedFiles().forget(static_cast<std::uint64_t>(GPOINTER_TO_SIZE(pageId)));
}

// Tells the application, through the page's own view, which token this process holds: the
// application lets a connection use only the pages whose views named its token.
void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  WebKitUserMessage* message = webkit_user_message_new(
      "tavrin-bridge-token", g_variant_new_string(extension->link.token().c_str()));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(onPageMessage), nullptr);
  g_object_weak_ref(G_OBJECT(page), &onPageGone,
                    GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page))));
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  installInFrame(world, page, frame);
}

}  // namespace
}  // namespace tavrin::webext

extern "C" __attribute__((visibility("default"))) void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* webExtension,
                                               const GVariant* data) {
  using namespace tavrin;
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) return;
  const gchar* text = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  auto startup = bridge::BridgeStartup::fromJson(text ? text : "");
  if (!startup) {
    std::fprintf(stderr, "tavrin-webext: unreadable start-up data; the bridge stays off\n");
    return;
  }
  webext::extension = new webext::Extension(std::move(*startup), webExtension);
  g_signal_connect(webExtension, "page-created", G_CALLBACK(webext::onPageCreated), nullptr);
  webext::extension->console.watch(webExtension);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(webext::onWindowObjectCleared), nullptr);
}
