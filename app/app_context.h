#pragma once
#include "app/frame_autosave.h"
#include "bridge/shell_context.h"
#include "platform/menu.h"

namespace tavrin::app {

class AppDelegate;

// What every window controller of the application shares.
struct AppContext {
  bridge::ShellContext& shell;
  platform::MenuModel& menus;
  FrameAutosave& autosave;
  AppDelegate& delegate;
};

}  // namespace tavrin::app
