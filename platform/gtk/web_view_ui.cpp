// The web view's questions to its UI and policy delegate: script dialogs, the context menu,
// windows a page asks for, links to a new window and the file input's chooser. Without a
// delegate the engine's defaults answer.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/missing_items.h"
#include "platform/gtk/web_view.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {

GtkWebView::ContextMenuObserver& contextMenuObserver() {
  static GtkWebView::ContextMenuObserver observer;
  return observer;
}

// WebKitGTK's stock actions in the engine's published numbering of context-menu tags. Actions
// without a published tag get 1000 plus their own number, which no filter removes; separators
// and actions of the application (custom ones) have no tag of their own, 0.
int legacyTag(WebKitContextMenuAction action) {
  struct Mapping {
    WebKitContextMenuAction action;
    int tag;
  };
  static constexpr Mapping kPublished[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, 0},
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, 0},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, 1},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, 2},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, 3},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, 4},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, 5},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, 6},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, 7},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, 8},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, 9},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, 10},
      {WEBKIT_CONTEXT_MENU_ACTION_STOP, 11},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, 12},
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, 13},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, 14},
      {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, 15},
      {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, 16},
      {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, 17},
      {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, 18},
  };
  for (const Mapping& mapping : kPublished)
    if (mapping.action == action) return mapping.tag;
  return 1000 + static_cast<int>(action);
}

ContextMenuItem describe(WebKitContextMenuItem* item) {
  ContextMenuItem described;
  WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  described.tag = legacyTag(action);
  described.developer = action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (GtkAction* gtkAction = webkit_context_menu_item_get_action(item))
    if (const gchar* label = gtk_action_get_label(gtkAction)) described.title = label;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return described;
}

// The schemes whose documents the view shows itself (WebKit's own and the web's); a
// navigation to any other scheme would only show an error page in place of the page.
bool viewShowsScheme(const char* uri) {
  static constexpr const char* kShown[] = {"about",      "blob",     "data",
                                           "file",       "http",     "https",
                                           "javascript", "resource", "webkit-pdfjs-viewer"};
  const char* scheme = g_uri_peek_scheme(uri);
  if (!scheme) return true;
  return std::any_of(std::begin(kShown), std::end(kShown),
                     [scheme](const char* shown) { return std::strcmp(scheme, shown) == 0; });
}

bool same(const ContextMenuItem& a, const ContextMenuItem& b) {
  return a.tag == b.tag && a.title == b.title && a.developer == b.developer;
}

GtkWindow* toplevelOf(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

std::vector<std::string> chosenNames(GtkFileChooser* chooser) {
  std::vector<std::string> names;
  GSList* chosen = gtk_file_chooser_get_filenames(chooser);
  for (GSList* each = chosen; each; each = each->next)
    names.emplace_back(static_cast<const gchar*>(each->data));
  g_slist_free_full(chosen, g_free);
  return names;
}

// WebKit hands a chosen file to the page by its name as Unicode text. A name that the file
// system's encoding does not turn into one would reach the page as a file without a name
// that cannot be read. The first such name of `paths`, or none.
const std::string* firstUnnamable(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    GText name(g_filename_to_utf8(path.c_str(), -1, nullptr, nullptr, nullptr));
    if (!name.get()) return &path;
  }
  return nullptr;
}

// Tells the user, modal on `over`, that the page cannot be given `path`; the chooser stays open.
void tellUnnamable(GtkWindow* over, const std::string& path) {
  GText shown(g_filename_display_basename(path.c_str()));
  GtkWidget* dialog = gtk_message_dialog_new(
      over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "\"%s\" cannot be given to the page.", shown.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "Its name is not in the encoding of file names. Rename it, or choose another item.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Unreadable Name");
  log::system(
      "file input: the name of %s is not in the encoding of file names; the chooser "
      "stays open",
      shown.get());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void onChooserResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> names = chosenNames(GTK_FILE_CHOOSER(dialog));
    // A typed name that names nothing is refused, and the chooser stays open.
    if (const std::string* missing = firstMissing(names)) {
      tellMissing(GTK_WINDOW(dialog), *missing);
      return;
    }
    if (const std::string* unnamable = firstUnnamable(names)) {
      tellUnnamable(GTK_WINDOW(dialog), *unnamable);
      return;
    }
    std::vector<const gchar*> files;
    for (const std::string& name : names) files.push_back(name.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    log::system("file input: %zu items chosen", names.size());
  } else {
    webkit_file_chooser_request_cancel(request);
    log::system("file input: the chooser was closed without a choice (%d)", response);
  }
  g_object_unref(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Whether the focused element, frames of the page's own origin followed, is a file input that
// asks for a folder. WebKit's chooser request does not say; the script runs in a world of its
// own, where the page's scripts cannot change what it reads.
constexpr const char kFolderProbe[] = R"((function () {
  var element = document.activeElement;
  while (element && element.contentDocument && element.contentDocument.activeElement)
    element = element.contentDocument.activeElement;
  return !!(element && element.type === 'file' && element.webkitdirectory);
})())";
constexpr const char kProbeWorld[] = "tavrin-file-input";

// A chooser request waiting for the probe's answer.
struct FolderProbe {
  GtkWebView* view;
  GObjectPtr<WebKitFileChooserRequest> request;
};

}  // namespace

void GtkWebView::setContextMenuObserver(ContextMenuObserver observer) {
  contextMenuObserver() = std::move(observer);
}

void GtkWebView::connectUiSignals(bool ownContent) {
  WebKitWebView* view = view_.get();
  // No rubber-band bounce at the page's edges. WebKitGTK has no elasticity switch of its
  // scroll view; the root's overscroll behaviour is its equivalent, and a page's own rule for
  // it still wins over this user sheet. A view opened by a page shares that page's sheets.
  if (ownContent) {
    WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
        ":root, body { overscroll-behavior: none; }", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view),
                                                sheet);
    webkit_user_style_sheet_unref(sheet);
  } else {
    // Only a window that a page opened may be closed by script, as in a browser.
    g_signal_connect(view, "close", G_CALLBACK(onClose), this);
  }
  g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(onReadyToShow), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
}

gboolean GtkWebView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  if (!delegate) return FALSE;
  const gchar* message = webkit_script_dialog_get_message(dialog);
  std::string text = message ? message : "";
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      delegate->runAlert(text);
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, delegate->runConfirm(text));
      return TRUE;
    default:
      // Prompts and the leave-page question keep the engine's own dialog.
      return FALSE;
  }
}

gboolean GtkWebView::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                   WebKitHitTestResult*, gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  std::vector<WebKitContextMenuItem*> items;
  std::vector<ContextMenuItem> offered;
  for (GList* each = webkit_context_menu_get_items(menu); each; each = each->next) {
    items.push_back(WEBKIT_CONTEXT_MENU_ITEM(each->data));
    offered.push_back(describe(items.back()));
  }
  std::vector<ContextMenuItem> shown = delegate ? delegate->contextMenuItems(offered) : offered;
  // The items shown are the offered ones in their order; every other one is removed.
  size_t next = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (next < shown.size() && same(shown[next], offered[i]))
      ++next;
    else
      webkit_context_menu_remove(menu, items[i]);
  }
  if (contextMenuObserver()) contextMenuObserver()(offered, shown);
  return webkit_context_menu_get_n_items(menu) == 0;
}

GtkWidget* GtkWebView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  if (!delegate) return nullptr;
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::shared_ptr<WebView> made = delegate->createWebView(uri ? uri : "");
  auto* view = dynamic_cast<GtkWebView*>(made.get());
  if (!view) return nullptr;
  // The engine takes a reference of its own; the new window keeps ours.
  return GTK_WIDGET(g_object_ref(view->view()));
}

void GtkWebView::onReadyToShow(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->uiDelegate_) self->uiDelegate_->webViewShow(*self);
}

void GtkWebView::onClose(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (self->uiDelegate_) self->uiDelegate_->webViewClose(*self);
}

gboolean GtkWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  WebViewUiDelegate* delegate = static_cast<GtkWebView*>(data)->uiDelegate_;
  if (!delegate || type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* requested = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = requested ? requested : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (!delegate->newWindowAction(uri)) return FALSE;
  } else {
    // mailto:, tel: and the like go to the desktop; the page stays where it is.
    if (viewShowsScheme(uri.c_str())) return FALSE;
    delegate->unshownSchemeNavigation(uri, webkit_navigation_action_is_user_gesture(action));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkWebView::onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                      gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (!self->uiDelegate_) return FALSE;
  auto* probe = new FolderProbe{self, GObjectPtr<WebKitFileChooserRequest>::retain(request)};
  webkit_web_view_evaluate_javascript(self->view_.get(), kFolderProbe, -1, kProbeWorld, nullptr,
                                      self->cancellable_.get(), onFolderProbed, probe);
  return TRUE;
}

void GtkWebView::onFolderProbed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FolderProbe> probe(static_cast<FolderProbe*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  bool folder = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  // A cancelled probe's view has gone.
  if (cancelled || !probe->view->uiDelegate_) {
    webkit_file_chooser_request_cancel(probe->request.get());
    return;
  }
  probe->view->runFileChooser(probe->request.get(), folder);
}

void GtkWebView::runFileChooser(WebKitFileChooserRequest* request, bool pageAsksForFolder) {
  FileChooserOptions options = uiDelegate_->fileChooserOptions(
      webkit_file_chooser_request_get_select_multiple(request), pageAsksForFolder);
  // Its own window, not modal: the call returns at once and the page hears of the choice later.
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      options.canChooseDirectories ? "Choose Folder" : "Open", toplevelOf(widget()),
      options.canChooseDirectories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                   : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, options.canChooseDirectories ? "_Choose" : "_Open",
      GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.allowsMultipleSelection);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request);
      filter && !options.canChooseDirectories)
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  g_signal_connect(chooser, "response", G_CALLBACK(onChooserResponse), g_object_ref(request));
  gtk_widget_show(chooser);
}

}  // namespace tavrin::platform::gtk
