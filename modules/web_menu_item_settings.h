#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "bridge/argument.h"
#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"
#include "platform/json.h"

namespace tavrin::modules {

class WebMenuItemSettingsSnapshot;

// The `menuitems_settings` bridge object: an on/off setting for each of the web view's standard
// context-menu items, kept under "tag<number>" and changed by item name. Nothing else in the
// system reads these settings. Main thread.
class WebMenuItemSettings final : public bridge::BridgeObject {
 public:
  struct Item {
    const char* name;
    int tag;
  };
  // The items with a setting, by the web view's context-menu item tags (Copy, 8, and adding a
  // word to the dictionary, 18, have none).
  static constexpr std::array<Item, 21> kItems{{
      {"WebMenuItemTagOpenLinkInNewWindow", 1},
      {"WebMenuItemTagDownloadLinkToDisk", 2},
      {"WebMenuItemTagCopyLinkToClipboard", 3},
      {"WebMenuItemTagOpenImageInNewWindow", 4},
      {"WebMenuItemTagDownloadImageToDisk", 5},
      {"WebMenuItemTagCopyImageToClipboard", 6},
      {"WebMenuItemTagOpenFrameInNewWindow", 7},
      {"WebMenuItemTagGoBack", 9},
      {"WebMenuItemTagGoForward", 10},
      {"WebMenuItemTagStop", 11},
      {"WebMenuItemTagReload", 12},
      {"WebMenuItemTagCut", 13},
      {"WebMenuItemTagPaste", 14},
      {"WebMenuItemTagSpellingGuess", 15},
      {"WebMenuItemTagNoGuessesFound", 16},
      {"WebMenuItemTagIgnoreSpelling", 17},
      {"WebMenuItemTagOther", 19},
      {"WebMenuItemTagSearchInSpotlight", 20},
      {"WebMenuItemTagSearchWeb", 21},
      {"WebMenuItemTagLookUpInDictionary", 22},
      {"WebMenuItemTagOpenWithDefaultApplication", 23},
  }};

  // initWithWebView:
  explicit WebMenuItemSettings(bridge::BridgeObjectContext context);

  const bridge::BridgeClass& bridgeClass() const override;

  // setWebMenuItemsSettings: — a JSON object of item names and new values; each value is kept
  // as it came and read as a truth value only when asked. Other keys change nothing.
  void setWebMenuItemsSettings(const bridge::Argument& argument);
  // getWebMenuItemsSettings — the table as it stands, as an object whose properties are the
  // settings keys (tag1, tag2, ...).
  std::shared_ptr<WebMenuItemSettingsSnapshot> getWebMenuItemsSettings() const;
  // isEnableWithMenutItemsTag: — a tag without a setting is enabled.
  bool isEnableWithMenutItemsTag(std::int64_t tag) const;

  const Json& settings() const { return settings_; }

 private:
  static std::string settingsKey(std::int64_t tag);

  // Settings key ("tag12") to the value last set.
  Json settings_ = Json::object();
  // Item name to settings key.
  std::map<std::string, std::string> _settinsKeyMap;
  // Kept for the object's life; the settings never reach the page's menus through it.
  std::weak_ptr<platform::WebView> webView_;
};

}  // namespace tavrin::modules
