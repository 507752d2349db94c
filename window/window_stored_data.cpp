// The window object's stored data. The work is StoredData's.
#include "window/window.h"

namespace tavrin::window {

using bridge::Argument;

void Window::saveAppInfoToLocal(const Argument& argument) { storedData_.saveAppInfo(argument); }

// Returns nothing, so the caller cannot take the loaded data from the call's result; the same
// holds for getInfoFromUserDefaults.
void Window::getAppInfoFromLocal(const Argument& argument) { storedData_.loadAppInfo(argument); }

// Preferences go through their own pair of StoredData calls, setPreference and getPreference,
// apart from the saveAppInfo and loadAppInfo pair above.
void Window::setInfoToUserDefaults(const Argument& argument) {
  storedData_.setPreference(argument);
}

void Window::getInfoFromUserDefaults(const Argument& argument) {
  storedData_.getPreference(argument);
}

void Window::exposeStoredData(Exposure& exposure) {
  exposure.operation("saveAppInfoToLocal:", &Window::saveAppInfoToLocal, "saveAppInfoToLocal")
      .operation("getAppInfoFromLocal:", &Window::getAppInfoFromLocal, "getAppInfoFromLocal")
      .operation("setInfoToUserDefaults:", &Window::setInfoToUserDefaults, "setInfoToUserDefaults")
      .operation("getInfoFromUserDefaults:", &Window::getInfoFromUserDefaults,
                 "getInfoFromUserDefaults");
}

}  // namespace tavrin::window
