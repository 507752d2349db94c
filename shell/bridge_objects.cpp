/*
 * Answers the shell's request for bridge objects with the application's own table.
 */
#include "shell/bridge_objects.h"

#include "app/bridge_registry.h"

namespace tavrin::shell {

std::shared_ptr<const bridge::BridgeObjectTable> bridgeObjects() {
  return app::applicationBridgeObjects();
}

}  // namespace tavrin::shell
