/*
 * Finds the first chosen path that does not exist and tells the user about it in a modal error
 * dialog.
 */
#include "platform/gtk/missing_items.h"

#include <sys/stat.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
// stat follows symbolic links, so a dangling link counts as missing, as does a path whose folder
// may not be searched.
bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}
}  // namespace

// The result points into `paths`, so it is valid only while that vector is alive and unchanged.
const std::string* firstMissing(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (!exists(path)) return &path;
  return nullptr;
}

void tellMissing(GtkWindow* over, const std::string& path) {
  // "/srv/a/b.txt" gives the name "b.txt" and the folder "/srv/a".
  GText name(g_path_get_basename(path.c_str()));
  GText folder(g_path_get_dirname(path.c_str()));
  GtkWidget* dialog = gtk_message_dialog_new(
      over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "There is no item named \"%s\".", name.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "\"%s\" holds nothing of that name. Choose an item that exists.",
      folder.get());
  gtk_window_set_title(GTK_WINDOW(dialog), "Not Found");
  log::system("file panel: %s does not exist; the panel stays open", path.c_str());
  // Runs a nested main loop and returns once the user has answered.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace tavrin::platform::gtk
