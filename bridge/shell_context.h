#pragma once
// The services that the application delegate owns for the life of the application and hands
// to every window, delegate and bridge object, instead of global singletons.
#include "bridge/page_permissions.h"
#include "channel/origin_policy.h"
#include "platform/background_queue.h"
#include "platform/bundle.h"
#include "platform/platform.h"
#include "platform/preference_store.h"

namespace tavrin::bridge {

class WindowServices;
class MenuServices;

struct ShellContext {
  platform::Platform& platform;
  const platform::Bundle& bundle;
  platform::PreferenceStore& preferences;
  // The high-priority background queue through which DOM events hop to the main thread.
  platform::BackgroundQueue& eventQueue;
  // The application's windows; none where no application shell runs (tests of one object).
  WindowServices* windows = nullptr;
  // The application's menus; none where no application shell runs.
  MenuServices* menus = nullptr;
  // Which pages are the application's own: those that get the bridge. Until it is set no page
  // is, and no page is given a web permission.
  const OriginPolicy* ownPages = nullptr;
  // What the configuration answers to the pages' requests for web permissions.
  PagePermissions permissions;
  // Whether the file input follows the page's multiple and webkitdirectory attributes
  // (AppExInfo.fileInputAttributes); otherwise it chooses one file.
  bool fileInputAttributes = false;
};

}  // namespace tavrin::bridge
