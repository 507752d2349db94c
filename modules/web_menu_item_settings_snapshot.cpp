/*
 * Gives the page one readable field per menu item. The table of fields is built once from kItems
 * and shared, and each field looks up its key in the snapshot it is asked on.
 */
#include "modules/web_menu_item_settings_snapshot.h"

#include <string>

#include "bridge/script_conversion.h"
#include "modules/web_menu_item_settings.h"

namespace tavrin::modules {

namespace {
bridge::BridgeClass makeTable() {
  bridge::BridgeClass table("WebMenuItemSettingsSnapshot");
  for (const WebMenuItemSettings::Item& item : WebMenuItemSettings::kItems) {
    std::string key = "tag" + std::to_string(item.tag);
    // The key is captured by value because the loop's string is gone when the reader runs. The
    // cast inside holds only for objects of this class, so the table must not serve another.
    table.field(key, [key](bridge::BridgeObject& self) {
      const Json& settings = static_cast<WebMenuItemSettingsSnapshot&>(self).settings();
      auto found = settings.find(key);
      return found == settings.end() ? bridge::ScriptResult() : bridge::jsonResult(*found);
    });
  }
  return table;
}
}  // namespace

const bridge::BridgeClass& WebMenuItemSettingsSnapshot::bridgeClass() const {
  static const bridge::BridgeClass table = makeTable();
  return table;
}

}  // namespace tavrin::modules
