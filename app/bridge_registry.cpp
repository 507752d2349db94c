#include "app/bridge_registry.h"

#include "window/window.h"

namespace tavrin::app {

// Entries stand in the root object's field order: sound, dock, growl, notice, path, app,
// window, clipboard, menuitems_settings, binaryFileWriter. Their creation ranks give the order
// in which a root object makes them: sound 0, dock 1, growl 2, notice 3, path 4, clipboard 5,
// app 6, window 7, menuitems_settings 8, binaryFileWriter 9.
std::shared_ptr<const bridge::BridgeObjectTable> applicationBridgeObjects() {
  static const auto table = std::make_shared<const bridge::BridgeObjectTable>(
      std::vector<bridge::BridgeObjectFactory>{
          {"window", 7,
           [](const bridge::BridgeObjectContext& context) {
             return std::make_shared<window::Window>(context);
           }},
      });
  return table;
}

}  // namespace tavrin::app
