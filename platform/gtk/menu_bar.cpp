/*
 * Builds a GTK menu bar from the menu tree and keeps its items matched to the model. The
 * constructor walks the tree once and records each labelled item and its widget in two maps. Model
 * changes then run through the observer into update(), and clicks run back through onActivate() to
 * the item.
 */
#include "platform/gtk/menu_bar.h"

namespace tavrin::platform::gtk {

GtkMenuBarView::GtkMenuBarView(MenuModel& model, GtkAccelGroup* accelerators,
                               StandardActionHandler perform)
    : model_(model),
      accelerators_(accelerators),
      perform_(std::move(perform)),
      bar_(gtk_menu_bar_new()) {
  // Sinking the floating reference makes the view an owner, so the bar stays valid until the
  // destructor, whatever container it is put in.
  g_object_ref_sink(bar_);
  fill(bar_, model_.bar());
  observer_ = model_.addObserver([this](const MenuItem& item) { update(item); });
}

GtkMenuBarView::~GtkMenuBarView() {
  // The observer captures `this`, so it must go before the bar and the maps do.
  model_.removeObserver(observer_);
  g_object_unref(bar_);
}

void GtkMenuBarView::fill(GtkWidget* shell, const MenuItem& parent) {
  for (const auto& child : parent.children()) {
    GtkWidget* widget = makeItem(*child);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    if (!child->children().empty()) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators_);
      fill(submenu, *child);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    }
  }
}

GtkWidget* GtkMenuBarView::makeItem(const MenuItem& item) {
  if (item.isSeparator()) {
    // Separators are not entered in the maps, so update() passes them by and they have to be shown
    // here.
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    return separator;
  }
  GtkWidget* widget = gtk_menu_item_new_with_label(item.title().c_str());
  widgets_[&item] = widget;
  items_[widget] = const_cast<MenuItem*>(&item);
  if (item.children().empty()) {
    g_signal_connect(widget, "activate", G_CALLBACK(onActivate), this);
    if (!item.accelerator().empty()) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(item.accelerator().c_str(), &key, &modifiers);
      // Text that GTK cannot parse leaves `key` at 0; the item then works without a shortcut.
      if (key)
        gtk_widget_add_accelerator(widget, "activate", accelerators_, key, modifiers,
                                   GTK_ACCEL_VISIBLE);
    }
  }
  update(item);
  return widget;
}

void GtkMenuBarView::update(const MenuItem& item) {
  auto found = widgets_.find(&item);
  if (found == widgets_.end()) return;
  GtkWidget* widget = found->second;
  gtk_menu_item_set_label(GTK_MENU_ITEM(widget), item.title().c_str());
  gtk_widget_set_visible(widget, !item.isHidden());
  bool leaf = item.children().empty();
  // A leaf with nothing to run is greyed out, while a parent stays sensitive so that its submenu
  // can open.
  gtk_widget_set_sensitive(widget, !leaf || item.hasHandler() || !item.action().empty() ||
                                       item.standardAction() != StandardAction::None);
}

void GtkMenuBarView::onActivate(GtkMenuItem* widget, gpointer data) {
  auto* self = static_cast<GtkMenuBarView*>(data);
  auto found = self->items_.find(GTK_WIDGET(widget));
  if (found == self->items_.end()) return;
  MenuItem& item = *found->second;
  // The item gets the first chance; a false result passes its standard action to perform_.
  if (!item.choose()) self->perform_(item.standardAction());
}

}  // namespace tavrin::platform::gtk
