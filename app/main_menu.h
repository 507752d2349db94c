#pragma once
// The application's interface definition for menus: the menu bar, its menus and items, each
// with the tag that the configuration's menu lists and the page's menuTag refer to.
#include <string>

#include "platform/menu.h"

namespace tavrin::app {

namespace menu_tag {
inline constexpr int kAppMenu = 1;
inline constexpr int kFileMenu = 2;
inline constexpr int kEditMenu = 3;
inline constexpr int kViewMenu = 4;
inline constexpr int kHelpMenu = 5;

inline constexpr int kAbout = 101;
inline constexpr int kHide = 102;
inline constexpr int kQuit = 103;

inline constexpr int kShowMainWindow = 201;
inline constexpr int kCloseWindow = 202;

inline constexpr int kUndo = 301;
inline constexpr int kRedo = 302;
inline constexpr int kCut = 303;
inline constexpr int kCopy = 304;
inline constexpr int kPaste = 305;
inline constexpr int kSelectAll = 306;

inline constexpr int kReload = 401;
inline constexpr int kToggleFullscreen = 402;
inline constexpr int kZoomIn = 403;
inline constexpr int kZoomOut = 404;
inline constexpr int kActualSize = 405;
inline constexpr int kMinimize = 406;

inline constexpr int kHelp = 501;
}  // namespace menu_tag

struct MainMenu {
  platform::MenuItem* mainMenu;
  platform::MenuItem* appMenu;
  platform::MenuItem* fileMenu;
  platform::MenuItem* menuItemApp;
  platform::MenuItem* menuItemFile;
  platform::MenuItem* mainWindowMenuItem;
};

// Fills `model` with the menu bar; `appName` titles the application menu and its items.
MainMenu buildMainMenu(platform::MenuModel& model, const std::string& appName);

}  // namespace tavrin::app
