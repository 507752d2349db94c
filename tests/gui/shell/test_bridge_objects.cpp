// The test shell's bridge objects: the application's own, and TestEcho under `test`; it also
// registers the task classes built into the test shell.
#include <cstdio>
#include <string>

#include "app/bridge_registry.h"
#include "platform/gtk/alert_service.h"
#include "platform/gtk/web_view.h"
#include "shell/bridge_objects.h"
#include "tests/gui/shell/test_echo.h"
#include "tests/helpers/built_in_task.h"

namespace tavrin::shell {

namespace {
std::string describe(const std::vector<platform::ContextMenuItem>& items) {
  std::string text;
  for (const auto& item : items)
    text += (text.empty() ? "" : "|") + std::to_string(item.tag) + ":" + item.title;
  return text;
}

// The test reads what the GTK backend shows from these lines of the log.
void reportWhatIsShown() {
  platform::gtk::GtkWebView::setContextMenuObserver(
      [](const std::vector<platform::ContextMenuItem>& offered,
         const std::vector<platform::ContextMenuItem>& shown) {
        std::fprintf(stderr, "test: context menu offered %s\n", describe(offered).c_str());
        std::fprintf(stderr, "test: context menu shown %s\n", describe(shown).c_str());
      });
  platform::gtk::GtkAlertService::setObserver([](const platform::gtk::GtkAlertService::Shown& s) {
    std::string buttons;
    for (const auto& title : s.buttons) buttons += (buttons.empty() ? "" : "|") + title;
    std::fprintf(stderr, "test: alert %s buttons %s\n", s.kind.c_str(), buttons.c_str());
    std::fprintf(stderr, "test: alert texts %s\n", (s.text + "|" + s.secondaryText).c_str());
  });
}
}  // namespace

std::shared_ptr<const bridge::BridgeObjectTable> bridgeObjects() {
  test::built_in_task::registerAll();
  reportWhatIsShown();
  std::vector<bridge::BridgeObjectFactory> factories = app::applicationBridgeObjects()->factories();
  factories.push_back(bridge::BridgeObjectFactory{"test", 100, &test::makeTestEcho, {}});
  return std::make_shared<const bridge::BridgeObjectTable>(std::move(factories));
}

}  // namespace tavrin::shell
