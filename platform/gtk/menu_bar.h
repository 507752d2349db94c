/*
 * Shows a menu tree as a GTK menu bar; the model is borrowed and must outlive the view, whose
 * destructor calls it.
 */
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <unordered_map>

#include "platform/menu.h"

namespace tavrin::platform::gtk {

// One window's GtkMenuBar built from the shared menu tree, kept in step with it.
class GtkMenuBarView {
 public:
  using StandardActionHandler = std::function<void(StandardAction)>;

  GtkMenuBarView(MenuModel& model, GtkAccelGroup* accelerators, StandardActionHandler perform);
  ~GtkMenuBarView();
  // The observer and the signal handlers hold this object's address, which a copy would not share.
  GtkMenuBarView(const GtkMenuBarView&) = delete;
  GtkMenuBarView& operator=(const GtkMenuBarView&) = delete;

  GtkWidget* widget() const { return bar_; }

 private:
  void fill(GtkWidget* shell, const MenuItem& parent);
  GtkWidget* makeItem(const MenuItem& item);
  void update(const MenuItem& item);
  static void onActivate(GtkMenuItem* widget, gpointer self);

  MenuModel& model_;
  GtkAccelGroup* accelerators_;
  StandardActionHandler perform_;
  GtkWidget* bar_;
  // Keyed by address, so an item must not move while the view lives.
  std::unordered_map<const MenuItem*, GtkWidget*> widgets_;
  std::unordered_map<GtkWidget*, MenuItem*> items_;
  int observer_;
};

}  // namespace tavrin::platform::gtk
