/*
 * Keeps this application's share of the desktop's recently-used list. Reading, trimming and
 * clearing go through ourEntries(), which filters the shared list by application name and sorts it
 * newest first. Noting a document registers it under that same name, then drops surplus old
 * entries. Nothing is cached here, so each call asks GTK's manager again.
 */
#include "platform/gtk/gtk_recent_documents.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <stdexcept>

#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"

namespace tavrin::platform::gtk {

namespace {
constexpr std::uint64_t kDefaultLimit = 50;

GtkRecentManager* manager() {
  GtkRecentManager* shared = gtk_recent_manager_get_default();
  if (!shared) throw std::runtime_error("there is no recent-documents manager");
  return shared;
}

const char* applicationName() {
  const char* name = g_get_application_name();
  return name ? name : g_get_prgname();
}

struct Entry {
  std::string uri;
  time_t modified;
  bool onlyOurs;
};

// This application's entries, newest first.
std::vector<Entry> ourEntries() {
  std::vector<Entry> entries;
  GList* items = gtk_recent_manager_get_items(manager());
  for (GList* each = items; each; each = each->next) {
    auto* info = static_cast<GtkRecentInfo*>(each->data);
    const gchar* uri = gtk_recent_info_get_uri(info);
    if (uri && gtk_recent_info_has_application(info, applicationName())) {
      // The names are freed at once because just their number matters: 1 means this application
      // alone registered the item, 2 that another shares it.
      gsize count = 0;
      g_strfreev(gtk_recent_info_get_applications(info, &count));
      entries.push_back({uri, gtk_recent_info_get_modified(info), count <= 1});
    }
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
  return entries;
}

// The outcome is dropped, so an entry that has already gone from the list does not stop a trim or
// a clear.
void removeEntry(const std::string& uri) {
  GlibError ignored;
  gtk_recent_manager_remove_item(manager(), uri.c_str(), ignored.out());
}

std::string mimeTypeOf(const std::string& uri) {
  // A URI that names no local file gives no path; its type is then guessed from the text of the
  // URI.
  GText path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (path.get() && g_file_test(path.get(), G_FILE_TEST_IS_DIR)) return "inode/directory";
  GText type(g_content_type_guess(path.get() ? path.get() : uri.c_str(), nullptr, 0, nullptr));
  GText mime(g_content_type_get_mime_type(type.get()));
  return mime.get() ? mime.str() : "application/octet-stream";
}
}  // namespace

std::vector<std::string> GtkRecentDocuments::recentDocumentURLs() {
  std::vector<std::string> uris;
  for (Entry& entry : ourEntries()) uris.push_back(std::move(entry.uri));
  return uris;
}

void GtkRecentDocuments::noteNewRecentDocumentURL(const std::string& uri) {
  std::string mime = mimeTypeOf(uri);
  std::string exec = std::string(g_get_prgname() ? g_get_prgname() : applicationName()) + " %u";
  GtkRecentData data{};
  data.app_name = const_cast<gchar*>(applicationName());
  data.app_exec = exec.data();
  data.mime_type = mime.data();
  if (!gtk_recent_manager_add_full(manager(), uri.c_str(), &data))
    throw std::runtime_error("the recent-documents list refused " + uri);
  std::vector<Entry> entries = ourEntries();
  std::uint64_t limit = maximumRecentDocumentCount();
  // With a limit of 50 and 52 entries, indexes 50 and 51 are tried, the two oldest. Times are
  // whole seconds, so the document just noted can tie with others and sort past the limit; the
  // comparison with `uri` keeps it.
  for (size_t i = limit; i < entries.size(); ++i)
    if (entries[i].onlyOurs && entries[i].uri != uri) removeEntry(entries[i].uri);
}

void GtkRecentDocuments::clearRecentDocuments() {
  for (const Entry& entry : ourEntries())
    if (entry.onlyOurs) removeEntry(entry.uri);
}

std::uint64_t GtkRecentDocuments::maximumRecentDocumentCount() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return kDefaultLimit;
  gint limit = -1;
  g_object_get(settings, "gtk-recent-files-limit", &limit, nullptr);
  // Zero and negative settings give the default too: 20 stays 20, -1 becomes 50.
  return limit > 0 ? static_cast<std::uint64_t>(limit) : kDefaultLimit;
}

}  // namespace tavrin::platform::gtk
