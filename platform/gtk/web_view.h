#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/web_view_close.h"
#include "platform/web_view.h"

namespace tavrin::platform::gtk {

class GtkWebView final : public WebView {
 public:
  // With `openedBy`, the view shares that view's web process (a page's request for a window).
  GtkWebView(WebKitWebContext* context, WebKitSettings* settings,
             WebKitWebView* openedBy = nullptr);
  ~GtkWebView() override;

  void applySettings(const WebViewSettings& settings) override;
  void loadUri(const std::string& uri) override;
  void reload() override;
  std::string uri() const override;
  void evaluateScript(const std::string& script) override;
  void grantFileLoads(const std::vector<std::string>& paths) override;
  std::uint64_t pageId() const override;
  void setDropHandler(DropHandler handler) override { dropHandler_ = std::move(handler); }
  void setLoadFinishedHandler(LoadFinishedHandler handler) override {
    loadFinishedHandler_ = std::move(handler);
  }

  std::string bridgeToken() const override { return bridgeToken_; }

  // The user message in which the extension names the bridge token of its process.
  static constexpr const char* kBridgeTokenMessage = "tavrin-bridge-token";
  // Sent to the page before each load the application starts, with its URI: the extension lets
  // such a navigation reach a file outside the public folder, which page script may not load.
  static constexpr const char* kApplicationLoadMessage = "tavrin-application-load";
  // Carries an array of paths the page may load though they lie outside the public folder;
  // WebKit delivers it in order with the scripts evaluated through the view.
  static constexpr const char* kGrantedFilesMessage = "tavrin-granted-files";
  void setUiDelegate(WebViewUiDelegate* delegate) override { uiDelegate_ = delegate; }
  void askToClose(CloseAnswer answer) override { closeQuestion_.ask(std::move(answer)); }

  // Test hook: sees every context menu the engine hands over and what is shown of it.
  using ContextMenuObserver = std::function<void(const std::vector<ContextMenuItem>& offered,
                                                 const std::vector<ContextMenuItem>& shown)>;
  static void setContextMenuObserver(ContextMenuObserver observer);

  WebKitWebView* view() const { return view_.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }

 private:
  static gboolean onDragMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void onDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static gboolean onDragDrop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void onDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint,
                                 guint, gpointer);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean onUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey*, gpointer);

  bool startedHere(GdkDragContext* context) const;

  // The delegate's signals; web_view_ui.cpp.
  void connectUiSignals(bool ownContent);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void onReadyToShow(WebKitWebView*, gpointer);
  static void onClose(WebKitWebView*, gpointer);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer);
  static gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer);
  static void onFolderProbed(GObject*, GAsyncResult*, gpointer);
  void runFileChooser(WebKitFileChooserRequest* request, bool pageAsksForFolder);

  // Permission requests and notifications; web_view_permissions.cpp.
  void connectPermissionSignals();
  static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer);

  // The downloads of this view's pages; web_view_downloads.cpp. Each one goes only where the
  // user chose in the save panel, asked once the engine knows its suggested name.
  struct Download {
    GtkWebView* owner = nullptr;
    GObjectPtr<WebKitDownload> download;
    std::string suggestedName;
    std::string destination;
    guint asking = 0;
    bool failed = false;
  };
  void connectDownloads();
  void forgetDownloads();
  Download* downloadFor(WebKitDownload* download);
  void forget(WebKitDownload* download);
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer);
  static gboolean onDecideDestination(WebKitDownload*, gchar*, gpointer);
  static gboolean askDestination(gpointer);
  static void onDownloadFailed(WebKitDownload*, GError*, gpointer);
  static void onDownloadFinished(WebKitDownload*, gpointer);

  GObjectPtr<WebKitWebView> view_;
  // Made right after the view, so that its handlers come before the others.
  PageCloseQuestion closeQuestion_{view_.get()};
  // Cancelled when the view goes, so that no late answer reaches it.
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  std::vector<std::unique_ptr<Download>> downloads_;
  DropHandler dropHandler_;
  // The drag now over the view, which has been logged as entering; never dereferenced.
  GdkDragContext* enteringDrag_ = nullptr;
  LoadFinishedHandler loadFinishedHandler_;
  std::string bridgeToken_;
  WebViewUiDelegate* uiDelegate_ = nullptr;
  static constexpr gint64 kCrashWindowUs = 60 * G_USEC_PER_SEC;
  static constexpr int kMostReloadsPerWindow = 3;
  gint64 firstRecentCrash_ = 0;
  int recentCrashes_ = 0;
};

}  // namespace tavrin::platform::gtk
