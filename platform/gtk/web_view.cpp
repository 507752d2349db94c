/*
 * Wraps a WebKitWebView and turns its signals into calls on the wrapper, which reaches the static
 * handlers as their user data. A drop passes through several of them: motion announces whether it
 * is welcome, the drop asks the source for its data, and the received data goes to the drop
 * handler, whose answer ends the drag. Messages to the page's web process carry the address about
 * to load and the files it may read, and one coming back brings the bridge token. When a web
 * process dies the page is loaded again, up to a limit within a time window.
 */
#include "platform/gtk/web_view.h"

#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// In order of preference: the first of these that the source offers is used, whatever the order of
// its own list. A source offering text/x-moz-url and then text/uri-list is asked for
// text/uri-list.
const char* const kUrlTargets[] = {"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url"};

// Answers GDK_NONE when the source offers none of the targets, which the callers take as a reason
// to refuse the drag.
GdkAtom offeredUrlTarget(GdkDragContext* context) {
  for (const char* name : kUrlTargets) {
    GdkAtom wanted = gdk_atom_intern_static_string(name);
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
      if (GDK_POINTER_TO_ATOM(target->data) == wanted) return wanted;
  }
  return GDK_NONE;
}

// The dropped items: file paths for file URIs, the URI text for anything else.
std::vector<std::string> droppedItems(GtkSelectionData* data) {
  std::vector<std::string> items;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) {
      // Null for anything but a valid local file URI; the text is then kept as it came. Escapes
      // are undone for files, so a%20b.txt becomes "a b.txt".
      GText path(g_filename_from_uri(*uri, nullptr, nullptr));
      items.push_back(path.get() ? path.str() : std::string(*uri));
    }
    g_strfreev(uris);
    return items;
  }
  // _NETSCAPE_URL and text/x-moz-url carry the URL on the first line.
  GText text(reinterpret_cast<gchar*>(gtk_selection_data_get_text(data)));
  std::string url = text.str();
  if (url.empty()) {
    // GTK gives no text for a target it does not know as text, so the bytes are taken as they are,
    // with their stated length.
    const guchar* raw = gtk_selection_data_get_data(data);
    gint length = gtk_selection_data_get_length(data);
    if (raw && length > 0)
      url.assign(reinterpret_cast<const char*>(raw), static_cast<size_t>(length));
  }
  // A title may follow on the second line. Without a line break the search gives npos, and the
  // whole text stays.
  url = url.substr(0, url.find_first_of("\r\n"));
  if (!url.empty()) items.push_back(url);
  return items;
}
}  // namespace

// A view opened by another is made related to it, which puts it in the same web context and lets
// both share a web process; `context` is not used then. It also shares the opener's content
// manager, and so its scripts and message handlers.
GtkWebView::GtkWebView(WebKitWebContext* context, WebKitSettings* settings, WebKitWebView* openedBy)
    : view_(GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(
          openedBy ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", openedBy, "settings",
                                  settings, "user-content-manager",
                                  webkit_web_view_get_user_content_manager(openedBy), nullptr)
                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                  settings, nullptr)))) {
  GtkWidget* widget = GTK_WIDGET(view_.get());
  // Connected before WebKit's own class handlers, which therefore never see the drop.
  g_signal_connect(widget, "drag-motion", G_CALLBACK(onDragMotion), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(onDragDrop), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(onDragLeave), this);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(onDragDataReceived), this);
  g_signal_connect(widget, "load-changed", G_CALLBACK(onLoadChanged), this);
  // A web process that dies is replaced and the page loaded again; the application's side of
  // the page (its bridge objects) stays as it was. An unresponsive process, which a long modal
  // bridge call makes, is left alone.
  g_signal_connect(widget, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(widget, "user-message-received", G_CALLBACK(onUserMessage), this);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(onKeyPress), this);
  connectUiSignals(openedBy == nullptr);
  connectPermissionSignals();
  connectDownloads();
}

// Ctrl+Shift+I opens the inspector where the developer extras are on.
gboolean GtkWebView::onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  // Only these modifiers are compared, so Caps Lock or Num Lock does not disturb the shortcut,
  // while an added Alt or Super does. Both key values count, because Shift together with Caps Lock
  // gives the small letter.
  constexpr guint modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK;
  bool shortcut = (event->state & modifiers) == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
                  (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i);
  if (!shortcut || !webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)))
    return FALSE;
  webkit_web_inspector_show(webkit_web_view_get_inspector(view));
  return TRUE;
}

gboolean GtkWebView::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  // WebKit delivers a page's messages to its own view only: the token named here is the one
  // of the process that shows this page.
  if (std::string_view(webkit_user_message_get_name(message)) != kBridgeTokenMessage) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // Reading a string from a variant of another type is an error in GLib, hence the test. A message
  // without a string leaves the former token in place but still counts as handled.
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
    static_cast<GtkWebView*>(data)->bridgeToken_ = g_variant_get_string(parameters, nullptr);
  return TRUE;
}

// The widget can outlive this object while others hold references to it, so the handlers that
// carry this pointer are disconnected.
GtkWebView::~GtkWebView() {
  g_cancellable_cancel(cancellable_.get());
  forgetDownloads();
  g_signal_handlers_disconnect_by_data(view_.get(), this);
}

// Changes the settings object itself, so the change reaches each view that was created with the
// same one.
void GtkWebView::applySettings(const WebViewSettings& settings) {
  WebKitSettings* shared = webkit_web_view_get_settings(view_.get());
  webkit_settings_set_enable_developer_extras(shared, settings.developerExtras);
  webkit_settings_set_user_agent_with_application_details(shared, settings.applicationName.c_str(),
                                                          nullptr);
}

// The address must be UTF-8, as a GVariant string requires.
void GtkWebView::loadUri(const std::string& uri) {
  // Reaches the page ahead of the load, through the same channel.
  webkit_web_view_send_message_to_page(
      view_.get(),
      webkit_user_message_new(kApplicationLoadMessage, g_variant_new_string(uri.c_str())), nullptr,
      nullptr, nullptr);
  webkit_web_view_load_uri(view_.get(), uri.c_str());
}

void GtkWebView::reload() { webkit_web_view_reload(view_.get()); }

std::string GtkWebView::uri() const {
  // Null until something is loaded, which becomes an empty string here.
  const gchar* uri = webkit_web_view_get_uri(view_.get());
  return uri ? uri : "";
}

// Runs asynchronously in the page's main script world. There is no callback, so neither the result
// nor a script error comes back. The length is passed along, so a null byte inside does not cut
// the script short.
void GtkWebView::evaluateScript(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

// Sends the paths together in one message and does not wait for the page's process to receive it.
void GtkWebView::grantFileLoads(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_BYTESTRING_ARRAY);
  // Byte strings: a path need not be UTF-8.
  for (const std::string& path : paths) g_variant_builder_add(&builder, "^ay", path.c_str());
  webkit_web_view_send_message_to_page(
      view_.get(), webkit_user_message_new(kGrantedFilesMessage, g_variant_builder_end(&builder)),
      nullptr, nullptr, nullptr);
}

std::uint64_t GtkWebView::pageId() const { return webkit_web_view_get_page_id(view_.get()); }

bool GtkWebView::startedHere(GdkDragContext* context) const {
  // The source widget is null for a drag from another application, so this holds only for a drag
  // that began in this very view.
  return gtk_drag_get_source_widget(context) == widget();
}

gboolean GtkWebView::onDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                  gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  // Motion arrives again and again during one drag; comparing the context logs the entry only
  // once, until onDragLeave clears it.
  if (self->enteringDrag_ != context) {
    self->enteringDrag_ = context;
    log::system("[%s %s]", "MainWebView", "draggingEntered:");
  }
  if (self->startedHere(context) || offeredUrlTarget(context) == GDK_NONE) {
    // No action refuses the drop, yet TRUE still claims the drag, so WebKit's own handler does not
    // take it up.
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return TRUE;
  }
  GdkDragAction offered = gdk_drag_context_get_actions(context);
  // Link is chosen only where the source offers nothing else: link alone gives link, copy and link
  // together give copy.
  gdk_drag_status(context, offered == GDK_ACTION_LINK ? GDK_ACTION_LINK : GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkWebView::onDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  static_cast<GtkWebView*>(data)->enteringDrag_ = nullptr;
}

gboolean GtkWebView::onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  GdkAtom target = offeredUrlTarget(context);
  if (self->startedHere(context) || target == GDK_NONE) {
    // Each path has to finish the drag, or the source would go on waiting for its end.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  // The data arrives later in onDragDataReceived, which then finishes the drag.
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void GtkWebView::onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                    GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  // Keeps WebKit's class handler from processing the same data and finishing the drag a second
  // time.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> items = droppedItems(selection);
  if (items.empty()) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return;
  }
  // Without a handler the drop counts as failed. The source learns the result, but is not asked to
  // delete its data, even after a success.
  bool taken = self->dropHandler_ && self->dropHandler_(items);
  gtk_widget_queue_draw(widget);
  gtk_drag_finish(context, taken, FALSE, time);
}

void GtkWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  // WebKit reports this state after a failed load as well, so the handler must not take it for
  // success.
  if (event == WEBKIT_LOAD_FINISHED && self->loadFinishedHandler_) self->loadFinishedHandler_();
}

void GtkWebView::onWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  // The process was ended on request through WebKit's API, which is no crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A page that takes its process down at every load is not loaded again and again.
  gint64 now = g_get_monotonic_time();
  // The window starts at its first crash and does not slide. A crash after it has passed opens a
  // new one and counts as 1. The monotonic clock keeps changes of the system time out of this.
  if (now - self->firstRecentCrash_ > kCrashWindowUs) {
    self->firstRecentCrash_ = now;
    self->recentCrashes_ = 0;
  }
  // Counts before comparing: if the limit were 3, the first three crashes would reload the page
  // and the fourth would not.
  if (++self->recentCrashes_ > kMostReloadsPerWindow) {
    g_warning("the web process of %s ended %d times within a minute; the page stays closed",
              webkit_web_view_get_uri(view), self->recentCrashes_);
    return;
  }
  webkit_web_view_reload(view);
}

}  // namespace tavrin::platform::gtk
