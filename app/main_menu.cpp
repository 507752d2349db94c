/*
 * Builds the whole menu bar inside the given model, one top-level menu after the other, and
 * returns pointers to the parts that callers need later. Entries are bound to a StandardAction, so
 * no choice is handled here; the exception is the item that shows the main window, which has no
 * action.
 */
#include "app/main_menu.h"

namespace tavrin::app {

using platform::StandardAction;

MainMenu buildMainMenu(platform::MenuModel& model, const std::string& appName) {
  using namespace menu_tag;
  platform::MenuItem& bar = model.bar();

  platform::MenuItem& app = bar.add(kAppMenu, appName);
  app.add(kAbout, "About " + appName, StandardAction::About);
  app.addSeparator();
  app.add(kHide, "Hide " + appName, StandardAction::Hide, "<Control>h");
  app.addSeparator();
  app.add(kQuit, "Quit " + appName, StandardAction::Quit, "<Control>q");

  platform::MenuItem& file = bar.add(kFileMenu, "File");
  // Created without an action and hidden at once; callers reach it through mainWindowMenuItem.
  platform::MenuItem& reopen = file.add(kShowMainWindow, "Show Main Window");
  reopen.setHidden(true);
  file.add(kCloseWindow, "Close Window", StandardAction::CloseWindow, "<Control>w");

  platform::MenuItem& edit = bar.add(kEditMenu, "Edit");
  edit.add(kUndo, "Undo", StandardAction::Undo, "<Control>z");
  edit.add(kRedo, "Redo", StandardAction::Redo, "<Control><Shift>z");
  edit.addSeparator();
  edit.add(kCut, "Cut", StandardAction::Cut, "<Control>x");
  edit.add(kCopy, "Copy", StandardAction::Copy, "<Control>c");
  edit.add(kPaste, "Paste", StandardAction::Paste, "<Control>v");
  edit.add(kSelectAll, "Select All", StandardAction::SelectAll, "<Control>a");

  platform::MenuItem& view = bar.add(kViewMenu, "View");
  view.add(kReload, "Reload", StandardAction::Reload, "<Control>r");
  view.add(kToggleFullscreen, "Toggle Full Screen", StandardAction::ToggleFullscreen, "F11");
  view.addSeparator();
  view.add(kZoomIn, "Zoom In", StandardAction::ZoomIn, "<Control>plus");
  view.add(kZoomOut, "Zoom Out", StandardAction::ZoomOut, "<Control>minus");
  view.add(kActualSize, "Actual Size", StandardAction::ZoomReset, "<Control>0");
  view.addSeparator();
  view.add(kMinimize, "Minimize", StandardAction::Minimize, "<Control>m");

  platform::MenuItem& help = bar.add(kHelpMenu, "Help");
  help.add(kHelp, appName + " Help", StandardAction::Help);

  // The initialiser is positional, so it must follow the member order of MainMenu. A menu and its
  // item in the bar are one MenuItem here, which is why &app and &file each appear twice.
  return MainMenu{&bar, &app, &file, &app, &file, &reopen};
}

}  // namespace tavrin::app
