/*
 * Turns the status item setting into tray options and shows the icon, wiring a chosen entry to a
 * DOM event in the page. The options are worked out completely before the icon is shown, so a
 * badly shaped setting throws without leaving an icon behind.
 */
#include "app/status_item.h"

#include "bridge/js_event_helper.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"

namespace tavrin::app {

namespace {
using bridge::ConversionError;

platform::StatusMenuEntry entryOf(const Json& element) {
  if (!element.is_object()) throw ConversionError("statusItem.items holds " + element.dump());
  return {bridge::textOr(element, "title", ""), bridge::integerOr(element, "tag", 0)};
}
}  // namespace

platform::StatusIconOptions StatusItem::optionsOf(const Json& setting,
                                                  const platform::Bundle& bundle) {
  if (!setting.is_object()) throw ConversionError("statusItem is not an object: " + setting.dump());
  platform::StatusIconOptions options;
  options.id = bundle.identifier();
  // The title is the bundle's display name if that is a string, otherwise the bundle name; it also
  // serves as the default tooltip.
  const Json* display = bridge::UtilTool::member(bundle.info(), "CFBundleDisplayName");
  options.title = display && display->is_string() ? display->get<std::string>() : bundle.name();
  std::string icon = bridge::textOr(setting, "icon", "");
  if (!icon.empty()) options.iconPath = (bundle.resourcesPath() / icon).string();
  options.tooltip = bridge::textOr(setting, "tooltip", options.title);
  if (const Json* items = bridge::UtilTool::member(setting, "items")) {
    if (!items->is_array()) throw ConversionError("statusItem.items is not an array");
    for (const Json& element : *items) options.items.push_back(entryOf(element));
  }
  return options;
}

StatusItem::StatusItem(bridge::ShellContext& shell, const Json& setting,
                       std::function<void()> activated,
                       std::function<std::weak_ptr<platform::WebView>()> page) {
  // The page is looked up at each choice, not once at construction, so the event goes to whichever
  // view is current then. The shell is captured by reference and must outlive the icon.
  auto chosen = [&shell, page = std::move(page)](const platform::StatusMenuEntry& entry) {
    Json detail{{"tag", entry.tag}, {"title", entry.title}};
    bridge::JSEventHelper::triggerEvent(shell, "statusitem", detail, page());
  };
  icon_ = shell.platform.statusIcons().show(optionsOf(setting, shell.bundle), std::move(activated),
                                            std::move(chosen));
}

}  // namespace tavrin::app
