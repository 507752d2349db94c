#pragma once
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/file_panel.h"

namespace tavrin::platform::gtk {

// An open or save panel on GTK's file chooser, run in a nested main loop so that the windows
// keep painting and posted work keeps running. Inside a sandbox (or where GTK_USE_PORTAL asks
// for it) the desktop portal's chooser is used; it shows no message line, offers the format
// chooser as a choice read when the panel closes, and decides folder creation itself.
// Everywhere else the in-process dialog shows every setting.
class GtkFilePanel final : public FilePanel {
 public:
  using FilePanel::FilePanel;

  bool runModal(const WebView* webView) override;

 protected:
  void allowedFileTypesChanged() override;

 private:
  bool runDialog(GtkWindow* parent);
  bool runPortal(GtkWindow* parent);
  GtkFileChooserAction action() const;
  void configure(GtkFileChooser* chooser);
  void applyFilters(GtkFileChooser* chooser);
  GtkWidget* extraWidget();
  // Takes the chooser's answer; false when it names an item to open that does not exist or a
  // save panel's user declined to replace a file.
  bool takeChosenPaths(GtkFileChooser* chooser, GtkWindow* over, bool chooserConfirmedName);
  std::string withAllowedExtension(const std::string& path) const;
  void logShown() const;
  static void onFormatChanged(GtkComboBox* combo, gpointer data);

  GtkFileChooser* running_ = nullptr;
};

class GtkFilePanels final : public FilePanels {
 public:
  std::shared_ptr<FilePanel> createPanel(FilePanel::Kind kind) override;
};

}  // namespace tavrin::platform::gtk
