// The test shell's bridge objects: the application's own, and TestEcho under `test`; it also
// registers the task classes built into the test shell.
#include "app/bridge_registry.h"
#include "shell/bridge_objects.h"
#include "tests/gui/shell/test_echo.h"
#include "tests/helpers/built_in_task.h"

namespace tavrin::shell {

std::shared_ptr<const bridge::BridgeObjectTable> bridgeObjects() {
  test::built_in_task::registerAll();
  std::vector<bridge::BridgeObjectFactory> factories = app::applicationBridgeObjects()->factories();
  factories.push_back(bridge::BridgeObjectFactory{"test", 100, &test::makeTestEcho, {}});
  return std::make_shared<const bridge::BridgeObjectTable>(std::move(factories));
}

}  // namespace tavrin::shell
