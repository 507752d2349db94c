#pragma once
// The services that the application delegate owns for the life of the application and hands
// to every window, delegate and bridge object, instead of global singletons.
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
};

}  // namespace tavrin::bridge
