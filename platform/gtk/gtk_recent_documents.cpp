#include "platform/gtk/gtk_recent_documents.h"

#include <gtk/gtk.h>

#include <stdexcept>

namespace tavrin::platform::gtk {

std::vector<std::string> GtkRecentDocuments::recentDocumentURLs() {
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  if (!manager) throw std::runtime_error("there is no recent-documents manager");
  std::vector<std::string> uris;
  GList* items = gtk_recent_manager_get_items(manager);
  for (GList* each = items; each; each = each->next) {
    auto* info = static_cast<GtkRecentInfo*>(each->data);
    if (const gchar* uri = gtk_recent_info_get_uri(info)) uris.emplace_back(uri);
    gtk_recent_info_unref(info);
  }
  g_list_free(items);
  return uris;
}

}  // namespace tavrin::platform::gtk
