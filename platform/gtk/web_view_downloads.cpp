// Downloads that a page starts: each goes where the user chooses in the save panel, and only
// there; a cancelled panel cancels the download. The engine's own choice (the Downloads
// folder or the home folder, over a file of the same name) is never taken.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/web_view.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

void GtkWebView::connectDownloads() {
  // The context tells of every view's downloads; each view takes its own.
  g_signal_connect(webkit_web_view_get_context(view_.get()), "download-started",
                   G_CALLBACK(onDownloadStarted), this);
}

void GtkWebView::forgetDownloads() {
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view_.get()), this);
  for (const std::unique_ptr<Download>& each : downloads_) {
    if (each->asking) g_source_remove(each->asking);
    g_signal_handlers_disconnect_by_data(each->download.get(), this);
    // Nobody is left to ask where it goes.
    if (each->destination.empty()) webkit_download_cancel(each->download.get());
  }
  downloads_.clear();
}

GtkWebView::Download* GtkWebView::downloadFor(WebKitDownload* download) {
  for (const std::unique_ptr<Download>& each : downloads_)
    if (each->download.get() == download) return each.get();
  return nullptr;
}

void GtkWebView::forget(WebKitDownload* download) {
  if (Download* entry = downloadFor(download); entry && entry->asking)
    g_source_remove(entry->asking);
  g_signal_handlers_disconnect_by_data(download, this);
  std::erase_if(downloads_, [download](const std::unique_ptr<Download>& each) {
    return each->download.get() == download;
  });
}

void GtkWebView::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (webkit_download_get_web_view(download) != self->view_.get()) return;
  auto entry = std::make_unique<Download>();
  entry->owner = self;
  g_object_ref(download);
  entry->download = GObjectPtr<WebKitDownload>::adopt(download);
  self->downloads_.push_back(std::move(entry));
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), self);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), self);
}

// The panel is asked from the main loop, outside the engine's signal: the engine waits for
// the destination until it is set.
gboolean GtkWebView::onDecideDestination(WebKitDownload* download, gchar* suggestedName,
                                         gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  Download* entry = self->downloadFor(download);
  if (!entry) return FALSE;
  entry->suggestedName = suggestedName ? suggestedName : "";
  if (!entry->asking) entry->asking = g_idle_add(askDestination, entry);
  return TRUE;
}

gboolean GtkWebView::askDestination(gpointer data) {
  auto* entry = static_cast<Download*>(data);
  entry->asking = 0;
  GtkWebView* self = entry->owner;
  // Kept across the panel's main loop, in which the entry may be forgotten.
  GObjectPtr<WebKitDownload> download = GObjectPtr<WebKitDownload>::retain(entry->download.get());
  std::string name = entry->suggestedName;
  std::optional<std::string> chosen;
  if (self->uiDelegate_)
    chosen = self->uiDelegate_->downloadDestination(name);
  else
    log::system("download of \"%s\" cancelled: nothing asks the user where it goes", name.c_str());
  entry = self->downloadFor(download.get());
  if (!entry) return G_SOURCE_REMOVE;
  if (!chosen) {
    webkit_download_cancel(download.get());
    return G_SOURCE_REMOVE;
  }
  GlibError error;
  GText uri(g_filename_to_uri(chosen->c_str(), nullptr, error.out()));
  if (!uri.get()) {
    log::system("download of \"%s\" cancelled: no URI for %s: %s", name.c_str(), chosen->c_str(),
                error.message().c_str());
    webkit_download_cancel(download.get());
    return G_SOURCE_REMOVE;
  }
  entry->destination = *chosen;
  // Whatever stood at the path has been set aside with the user's agreement; a file that
  // appears there meanwhile is not overwritten.
  webkit_download_set_allow_overwrite(download.get(), FALSE);
  webkit_download_set_destination(download.get(), uri.get());
  return G_SOURCE_REMOVE;
}

void GtkWebView::onDownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
  Download* entry = static_cast<GtkWebView*>(data)->downloadFor(download);
  if (!entry) return;
  entry->failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    log::system("download of \"%s\" cancelled, nothing written", entry->suggestedName.c_str());
  else
    log::system("download of \"%s\" to %s failed: %s", entry->suggestedName.c_str(),
                entry->destination.empty() ? "(no destination)" : entry->destination.c_str(),
                error ? error->message : "unknown error");
}

void GtkWebView::onDownloadFinished(WebKitDownload* download, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  Download* entry = self->downloadFor(download);
  if (!entry) return;
  if (!entry->failed)
    log::system("download of \"%s\" saved to %s (%" G_GUINT64_FORMAT " bytes)",
                entry->suggestedName.c_str(), entry->destination.c_str(),
                static_cast<guint64>(webkit_download_get_received_data_length(download)));
  self->forget(download);
}

}  // namespace tavrin::platform::gtk
