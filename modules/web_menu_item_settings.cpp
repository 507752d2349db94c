/*
 * Keeps one value for each context-menu item in a JSON object. The page writes by item name, which
 * _settinsKeyMap turns into a settings key, and reads either by tag number or through a snapshot
 * of the whole object.
 */
#include "modules/web_menu_item_settings.h"

#include <exception>

#include "bridge/exposure_of.h"
#include "bridge/util_tool.h"
#include "bridge/value_conversion.h"
#include "modules/web_menu_item_settings_snapshot.h"
#include "platform/log.h"

namespace tavrin::modules {

WebMenuItemSettings::WebMenuItemSettings(bridge::BridgeObjectContext context)
    : webView_(std::move(context.webView)) {
  // Every item starts as off: the entry for tag 11 stores false under "tag11". Both tables are
  // filled here and get no further keys later, so an item added to kItems needs no other change in
  // this class.
  for (const Item& item : kItems) {
    std::string key = settingsKey(item.tag);
    settings_[key] = false;
    _settinsKeyMap.emplace(item.name, key);
  }
}

const bridge::BridgeClass& WebMenuItemSettings::bridgeClass() const {
  static const bridge::BridgeClass table =
      bridge::ExposureOf<WebMenuItemSettings>("WebMenuItemSettings")
          .operation("setWebMenuItemsSettings:", &WebMenuItemSettings::setWebMenuItemsSettings,
                     "setWebMenuItemsSettings")
          .operation("getWebMenuItemsSettings", &WebMenuItemSettings::getWebMenuItemsSettings,
                     "getWebMenuItemsSettings")
          .operation("isEnableWithMenutItemsTag:", &WebMenuItemSettings::isEnableWithMenutItemsTag);
  return table;
}

// The snapshot's makeTable builds the same key text on its own. If the form changes here, it must
// change there too, or the snapshot's fields find no value.
std::string WebMenuItemSettings::settingsKey(std::int64_t tag) {
  return "tag" + std::to_string(tag);
}

void WebMenuItemSettings::setWebMenuItemsSettings(const bridge::Argument& argument) {
  try {
    Json changes = bridge::UtilTool::argumentObject(argument);
    for (const auto& [name, value] : changes.items()) {
      auto key = _settinsKeyMap.find(name);
      // Only item names such as "WebMenuItemTagStop" match; a settings key such as "tag11" is
      // skipped.
      if (key == _settinsKeyMap.end()) continue;
      auto setting = settings_.find(key->second);
      if (setting != settings_.end()) *setting = value;
    }
  } catch (const std::exception& failure) {
    log::caughtFailure("-[WebMenuItemSettings setWebMenuItemsSettings:]", SourceLine::current(),
                       failure.what());
  }
}

std::shared_ptr<WebMenuItemSettingsSnapshot> WebMenuItemSettings::getWebMenuItemsSettings() const {
  // The snapshot's constructor takes the table by value, so this passes a copy that later changes
  // do not reach.
  return std::make_shared<WebMenuItemSettingsSnapshot>(settings_);
}

// A stored value that cannot be read as a truth value (null, a list, an object) is logged and
// counts as off.
bool WebMenuItemSettings::isEnableWithMenutItemsTag(std::int64_t tag) const {
  auto setting = settings_.find(settingsKey(tag));
  // Tag 8 has no entry and answers true, while tag 11 answers false until the page changes it.
  if (setting == settings_.end()) return true;
  try {
    return bridge::readBoolean(*setting);
  } catch (const std::exception& failure) {
    log::caughtFailure("-[WebMenuItemSettings isEnableWithMenutItemsTag:]", SourceLine::current(),
                       failure.what());
    return false;
  }
}

}  // namespace tavrin::modules
