/*
 * Runs open and save panels on GTK's file chooser, either as an in-process dialog or through the
 * desktop portal. runModal picks the route, and both routes configure the chooser from the same
 * settings, then loop: show it, check the answer in takeChosenPaths, and show it again if the
 * answer is refused. While a chooser is up, running_ points to it so that a change of the allowed
 * types reaches its filters. chosenPaths_ carries the result and is left empty unless the panel
 * was confirmed.
 */
#include "platform/gtk/file_panel.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "platform/gtk/display_text.h"
#include "platform/gtk/glib_error.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/missing_items.h"
#include "platform/gtk/web_view.h"
#include "platform/log.h"

namespace tavrin::platform::gtk {

namespace {
constexpr const char* kFormatChoice = "format";

GtkWindow* windowOf(const WebView* webView) {
  // The cast gives null both for a null web view and for one of another type.
  // gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, as for a
  // view not yet placed in one, hence the two checks. A null result means a panel without a
  // parent.
  auto* view = dynamic_cast<const GtkWebView*>(webView);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view->widget());
  return gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// GTK's own rule for its portal chooser: inside a Flatpak or Snap sandbox, or when asked.
bool portalWanted() {
  // Only the exact value "1" counts here; another value, such as "0", does not switch the portal
  // off inside a sandbox.
  const char* asked = std::getenv("GTK_USE_PORTAL");
  if (asked && std::strcmp(asked, "1") == 0) return true;
  return ::access("/.flatpak-info", F_OK) == 0 || std::getenv("SNAP") != nullptr;
}

// Calls a method of the bus itself that takes a name and answers with one boolean. An error, or no
// answer within a second, counts as false.
bool busAnswersTrue(GDBusConnection* bus, const char* method, const char* name) {
  GlibError error;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      error.out());
  if (!reply) return false;
  gboolean answer = FALSE;
  g_variant_get(reply, "(b)", &answer);
  g_variant_unref(reply);
  return answer;
}

// A portal chooser that GTK cannot reach shows nothing and never returns; such a desktop gets
// the in-process dialog.
bool portalRuns() {
  constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
  GlibError error;
  auto bus =
      GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return false;
  // The portal need not be running yet: a name without an owner is still good if the bus lists it
  // as one it can start.
  if (busAnswersTrue(bus.get(), "NameHasOwner", kPortal)) return true;
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, error.out());
  if (!reply) return false;
  GVariantIter* names = nullptr;
  const char* name = nullptr;
  bool found = false;
  // "&s" lends texts that belong to the reply, so the reply is released only after the last
  // comparison.
  g_variant_get(reply, "(as)", &names);
  while (!found && g_variant_iter_next(names, "&s", &name)) found = std::strcmp(name, kPortal) == 0;
  g_variant_iter_free(names);
  g_variant_unref(reply);
  return found;
}

// "png" matches a.png and a.PNG: extensions are compared without regard to case.
std::string caseFreePattern(const std::string& type) {
  // Each ASCII letter becomes a set of both cases and a wildcard is bracketed to stand for itself:
  // "mp3" gives "*.[mM][pP]3", and "*" within a type gives "[*]".
  std::string pattern = "*.";
  for (unsigned char c : type) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(g_ascii_tolower(c));
      pattern += static_cast<char>(g_ascii_toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

std::string joined(const std::vector<std::string>& texts, const char* separator) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : separator) + text;
  return out;
}

std::string extensionOf(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name. Only
  // the last dot counts: "a.tar.gz" gives "gz". A leading dot marks a hidden file, so ".profile"
  // has no extension, and neither has "name.".
  std::string name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

bool sameText(const std::string& a, const std::string& b) {
  // Folds ASCII letters only, independent of the locale, which agrees with the patterns from
  // caseFreePattern.
  return g_ascii_strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool isExistingFile(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link counts as what it points to and a dangling one as not
  // existing.
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// Whether the portal's chooser can be told the window it belongs to. A Wayland window names
// itself to another client only through the compositor's xdg_foreign protocol; without it the
// chooser opens as a window of its own.
bool portalCanParent(GtkWindow* parent) {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent));
  // A GTK built with Wayland support may still run on X11, so the display is asked at run time;
  // displays other than Wayland fall through to true.
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return gdk_wayland_display_query_registry(display, "zxdg_exporter_v1");
#endif
  (void)parent;
  return true;
}

// Keeps the application's windows from taking input while a chooser that is not their child
// is open, as GTK does for one that is: with a grab on an invisible widget, clicks and keys
// into the window go nowhere, so the page cannot act under an open panel.
class InputHeldBack {
 public:
  explicit InputHeldBack(GtkWindow* over)
      : grab_(gtk_invisible_new_for_screen(gtk_widget_get_screen(GTK_WIDGET(over)))) {
    // This reference keeps the widget valid through gtk_widget_destroy in the destructor, which
    // gives the reference back last.
    g_object_ref_sink(grab_);
    gtk_grab_add(grab_);
  }
  ~InputHeldBack() {
    gtk_grab_remove(grab_);
    gtk_widget_destroy(grab_);
    g_object_unref(grab_);
  }
  // A copy would remove the same grab and destroy the same widget a second time.
  InputHeldBack(const InputHeldBack&) = delete;
  InputHeldBack& operator=(const InputHeldBack&) = delete;

 private:
  GtkWidget* grab_;
};

// Asks in a nested loop of its own, over the dialog or, for the portal, over the application's
// window, which may be null.
bool userAllowsReplacing(GtkWindow* over, const std::string& path) {
  GText name(g_path_get_basename(path.c_str()));
  GText folder(g_path_get_dirname(path.c_str()));
  GtkWidget* dialog = gtk_message_dialog_new(
      over, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      "A file named \"%s\" already exists. Do you want to replace it?", name.get());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "The file already exists in \"%s\". Replacing it will overwrite its contents.", folder.get());
  gtk_window_set_title(GTK_WINDOW(dialog), "Replace?");
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Replace", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Escape and closing the window give other responses than Cancel's, so anything but Replace
  // counts as a refusal.
  return response == GTK_RESPONSE_ACCEPT;
}
}  // namespace

bool GtkFilePanel::runModal(const WebView* webView) {
  // A panel may be run more than once; paths from an earlier run must not show up as this run's
  // answer.
  chosenPaths_.clear();
  GtkWindow* parent = windowOf(webView);
  logShown();
  if (portalWanted()) {
    // Wanting the portal is not enough: if nothing answers for it on the bus, control falls
    // through to the in-process dialog.
    if (portalRuns()) return runPortal(parent);
    log::system("no desktop portal answers; the file panel is GTK's own dialog");
  }
  return runDialog(parent);
}

GtkFileChooserAction GtkFilePanel::action() const {
  if (kind() == Kind::Save) return GTK_FILE_CHOOSER_ACTION_SAVE;
  // GTK's chooser picks either files or folders; files win when both are allowed.
  const FilePanelSettings& s = settings();
  return s.canChooseDirectories && !s.canChooseFiles ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
}

void GtkFilePanel::configure(GtkFileChooser* chooser) {
  const FilePanelSettings& s = settings();
  // The answer is read back as file names, which remote locations may not have.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // GTK offers multiple selection for opening only, so a save panel leaves the property alone.
  if (kind() == Kind::Open)
    gtk_file_chooser_set_select_multiple(chooser, s.allowsMultipleSelection);
  gtk_file_chooser_set_create_folders(chooser, s.canCreateDirectories);
  applyFilters(chooser);
  // A start location names an item: its folder is shown and the item selected in it. It wins over
  // a start folder, which is used only when no location is given.
  if (!s.startLocation.empty()) {
    GText folder(g_path_get_dirname(s.startLocation.c_str()));
    gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_select_filename(chooser, s.startLocation.c_str());
  } else if (!s.startFolder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, s.startFolder.c_str());
  }
  if (kind() == Kind::Save) {
    // With "png" as the first type, "Report" is offered as "Report.png", while "Report.jpg" and
    // "v1.2" stay as they are, since both already have an extension.
    std::string name = s.nameFieldStringValue;
    // A shown extension is the first allowed one.
    if (!s.extensionHidden && !s.allowedFileTypes.empty() && extensionOf(name).empty())
      name += "." + s.allowedFileTypes.front();
    // Set after the start location, because selecting a file in a save chooser also fills in the
    // name.
    gtk_file_chooser_set_current_name(chooser, name.c_str());
  }
}

void GtkFilePanel::applyFilters(GtkFileChooser* chooser) {
  // The list is a copy that the caller frees, so filters can be removed from the chooser while
  // walking it. The filters themselves belong to the chooser and are not released here.
  GSList* old = gtk_file_chooser_list_filters(chooser);
  for (GSList* each = old; each; each = each->next)
    gtk_file_chooser_remove_filter(chooser, GTK_FILE_FILTER(each->data));
  g_slist_free(old);
  const FilePanelSettings& s = settings();
  // Returning only after the removal matters: an emptied type list must also lift the earlier
  // restriction.
  if (s.allowedFileTypes.empty()) return;
  GtkFileFilter* allowed = gtk_file_filter_new();
  std::vector<std::string> patterns;
  for (const std::string& type : s.allowedFileTypes) {
    gtk_file_filter_add_pattern(allowed, caseFreePattern(type).c_str());
    // The patterns in the filter's name are the plain ones, such as "*.png, *.jpg", since the
    // bracketed forms would be hard to read.
    patterns.push_back("*." + type);
  }
  gtk_file_filter_set_name(allowed, joined(patterns, ", ").c_str());
  gtk_file_chooser_add_filter(chooser, allowed);
  if (s.allowsOtherFileTypes) {
    GtkFileFilter* any = gtk_file_filter_new();
    gtk_file_filter_add_pattern(any, "*");
    gtk_file_filter_set_name(any, "All files");
    gtk_file_chooser_add_filter(chooser, any);
  }
  // Selects the restricted filter, as the one selected before may just have been removed; "All
  // files" is there for the user to pick.
  gtk_file_chooser_set_filter(chooser, allowed);
}

void GtkFilePanel::allowedFileTypesChanged() {
  // With no chooser up there is nothing to update: configure reads the current types when the
  // panel is next shown.
  if (!running_) return;
  applyFilters(running_);
  log::system("file panel allows: %s", joined(settings().allowedFileTypes, " ").c_str());
}

// The message line above the format chooser, a label and a combo box.
GtkWidget* GtkFilePanel::extraWidget() {
  const FilePanelSettings& s = settings();
  // Null tells runDialog to add no extra widget, which avoids an empty strip in the dialog.
  if (s.message.empty() && !s.formatChooser) return nullptr;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  if (!s.message.empty()) {
    GtkWidget* message = gtk_label_new(displayText(s.message).c_str());
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);
  }
  if (s.formatChooser) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_margin_start(row, 20);
    GtkWidget* label = gtk_label_new(displayText(s.formatChooser->label).c_str());
    gtk_widget_set_size_request(label, 80, 24);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_widget_set_size_request(combo, 152, 24);
    for (const std::string& entry : s.formatChooser->entries)
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), displayText(entry).c_str());
    // Lets a mnemonic in the label move the focus to the combo box.
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), combo);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    // Connected after the first entry is selected: that selection is no change.
    g_signal_connect(combo, "changed", G_CALLBACK(onFormatChanged), this);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), combo, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  }
  gtk_widget_show_all(box);
  return box;
}

void GtkFilePanel::onFormatChanged(GtkComboBox* combo, gpointer data) {
  // Passes on the position in formatChooser->entries, counted from 0, the same numbering that
  // runPortal uses for its choice ids.
  static_cast<GtkFilePanel*>(data)->formatChooserSelectionChanged(gtk_combo_box_get_active(combo));
}

// With types "png" and "jpg", "a" becomes "a.png" and "a.JPG" stays. "a.txt" becomes "a.txt.png",
// unless other types are allowed, when an extension the user typed is kept. A name without an
// extension gets the first type in either case.
std::string GtkFilePanel::withAllowedExtension(const std::string& path) const {
  const std::vector<std::string>& types = settings().allowedFileTypes;
  if (types.empty()) return path;
  std::string extension = extensionOf(path);
  if (!extension.empty() && settings().allowsOtherFileTypes) return path;
  for (const std::string& type : types)
    if (sameText(type, extension)) return path;
  return path + "." + types.front();
}

bool GtkFilePanel::takeChosenPaths(GtkFileChooser* chooser, GtkWindow* over,
                                   bool chooserConfirmedName) {
  chosenPaths_.clear();
  // Both the list and each name in it belong to the caller; the names are freed as they are
  // copied.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* each = names; each; each = each->next) {
    chosenPaths_.emplace_back(static_cast<char*>(each->data));
    g_free(each->data);
  }
  g_slist_free(names);
  if (kind() == Kind::Open) {
    // One missing item refuses the whole selection, even if the others exist, and the user is told
    // which one.
    const std::string* missing = firstMissing(chosenPaths_);
    if (missing) tellMissing(over, *missing);
    return !missing;
  }
  // True with no paths is not a confirmation; both callers check chosenPaths_ themselves and keep
  // the chooser open.
  if (chosenPaths_.empty()) return true;
  std::string typed = chosenPaths_.front();
  std::string path = withAllowedExtension(typed);
  chosenPaths_ = {path};
  // The chooser's own question covered only the name it saw. If "a" was confirmed but becomes
  // "a.png", an existing "a.png" has to be asked about separately; an unchanged name is not asked
  // about twice.
  bool confirmed = chooserConfirmedName && path == typed;
  return confirmed || !isExistingFile(path) || userAllowsReplacing(over, path);
}

bool GtkFilePanel::runDialog(GtkWindow* parent) {
  bool save = kind() == Kind::Save;
  const FilePanelSettings& s = settings();
  std::string title = !s.title.empty() ? s.title : save ? "Save" : "Open";
  std::string accept = !s.prompt.empty() ? s.prompt : save ? "_Save" : "_Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(displayText(title).c_str(), parent, action(),
                                                  "_Cancel", GTK_RESPONSE_CANCEL, accept.c_str(),
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // GTK sizes a new chooser after the screen; this one keeps to a size that fits any screen.
  g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                           gtk_window_resize(GTK_WINDOW(widget), 760, 520);
                         }),
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK would check the name as typed, before withAllowedExtension completes it. takeChosenPaths
  // asks about the final path instead, hence the false passed to it below.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  configure(chooser);
  if (GtkWidget* extra = extraWidget()) gtk_file_chooser_set_extra_widget(chooser, extra);
  // Set once the filters and the extra widget are in place; from here a new format selection can
  // change the filters of the open dialog.
  running_ = chooser;
  bool confirmed = false;
  // A refused or empty answer shows the same dialog again with the user's input kept; any response
  // but accept ends the loop.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (takeChosenPaths(chooser, GTK_WINDOW(dialog), false)) {
      confirmed = !chosenPaths_.empty();
      if (confirmed) break;
    }
  }
  // Cleared before the dialog is destroyed, so that a later change of types cannot touch a dead
  // chooser.
  running_ = nullptr;
  gtk_widget_destroy(dialog);
  // A refused attempt leaves its paths behind; cancelling after it must not return them.
  if (!confirmed) chosenPaths_.clear();
  return confirmed;
}

bool GtkFilePanel::runPortal(GtkWindow* parent) {
  bool save = kind() == Kind::Save;
  const FilePanelSettings& s = settings();
  // Null leaves the accept button with GTK's own label for the action.
  const char* accept = s.prompt.empty() ? nullptr : s.prompt.c_str();
  auto native = GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(s.title.empty() ? (save ? "Save" : "Open") : s.title.c_str(),
                                  parent, action(), accept, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native.get()), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(native.get());
  // The portal asks about replacing in its own chooser, so takeChosenPaths is told below that the
  // name is confirmed.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  configure(chooser);
  std::vector<std::string> ids;
  std::vector<const char*> idTexts, labels;
  if (s.formatChooser) {
    // All ids are made before any pointer to them is taken: a growing vector moves its strings,
    // and short texts live inside the string objects, so earlier pointers would dangle.
    for (size_t i = 0; i < s.formatChooser->entries.size(); ++i) ids.push_back(std::to_string(i));
    for (size_t i = 0; i < ids.size(); ++i) {
      idTexts.push_back(ids[i].c_str());
      labels.push_back(s.formatChooser->entries[i].c_str());
    }
    // GTK takes both arrays without a length and reads up to the null.
    idTexts.push_back(nullptr);
    labels.push_back(nullptr);
    gtk_file_chooser_add_choice(chooser, kFormatChoice, s.formatChooser->label.c_str(),
                                idTexts.data(), labels.data());
    // The first entry is the starting choice, as in the dialog's combo box, so reading "0" back
    // below is treated as no change.
    if (!ids.empty()) gtk_file_chooser_set_choice(chooser, kFormatChoice, "0");
  }
  running_ = chooser;
  // Declared outside the condition so that the grab lasts through each showing of the chooser and
  // ends when the function returns.
  std::unique_ptr<InputHeldBack> heldBack;
  if (parent && !portalCanParent(parent)) {
    static bool told = false;
    // Logged once per process, since the desktop's abilities would give the same message at every
    // panel.
    if (!std::exchange(told, true))
      log::system(
          "file panel: this desktop cannot make the portal's chooser a child of the window "
          "(no xdg_foreign); it opens on its own and the window takes no input meanwhile");
    heldBack = std::make_unique<InputHeldBack>(parent);
  }
  bool confirmed = false;
  // Accept is not yet the end: takeChosenPaths may refuse the answer, and then the chooser is run
  // again.
  while (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native.get())) == GTK_RESPONSE_ACCEPT) {
    // The portal tells the chosen entry only now; a change still narrows the allowed types
    // before the saved name gets its extension.
    if (const char* choice = gtk_file_chooser_get_choice(chooser, kFormatChoice);
        choice && std::strcmp(choice, "0") != 0)
      formatChooserSelectionChanged(std::atoi(choice));
    if (takeChosenPaths(chooser, parent, true)) {
      confirmed = !chosenPaths_.empty();
      if (confirmed) break;
    }
  }
  // The native chooser is released when this function returns, so the pointer must not outlive it.
  running_ = nullptr;
  if (!confirmed) chosenPaths_.clear();
  return confirmed;
}

void GtkFilePanel::logShown() const {
  const FilePanelSettings& s = settings();
  // A chooser labelled "Format" with entries PNG and JPEG is logged as "Format [PNG, JPEG]".
  std::string chooser =
      s.formatChooser ? s.formatChooser->label + " [" + joined(s.formatChooser->entries, ", ") + "]"
                      : "none";
  log::system(
      "file panel shown: title \"%s\", message \"%s\", prompt \"%s\", name \"%s\", "
      "allows: %s, format chooser: %s",
      s.title.c_str(), s.message.c_str(), s.prompt.c_str(), s.nameFieldStringValue.c_str(),
      joined(s.allowedFileTypes, " ").c_str(), chooser.c_str());
}

std::shared_ptr<FilePanel> GtkFilePanels::createPanel(FilePanel::Kind kind) {
  // Each call makes a panel of its own, so settings and chosen paths are not carried over from an
  // earlier panel.
  return std::make_shared<GtkFilePanel>(kind);
}

}  // namespace tavrin::platform::gtk
