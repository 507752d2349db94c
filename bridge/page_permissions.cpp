/*
 * Reads permission rules from the application's settings over built-in defaults, then combines
 * them into one answer per request. Names and rule words are matched exactly, case included.
 * Mistakes in the settings are collected as text and never stop the reading, so the remaining
 * entries still count.
 */
#include "bridge/page_permissions.h"

#include <algorithm>

namespace tavrin::bridge {

namespace {
// The names that settings can use come from this list through keyOf(); a permission not listed
// here would be reported as unknown.
constexpr PagePermission kAll[] = {PagePermission::Notifications, PagePermission::Geolocation,
                                   PagePermission::Camera, PagePermission::Microphone};

std::optional<PagePermission> permissionNamed(std::string_view key) {
  for (PagePermission permission : kAll)
    if (PagePermissions::keyOf(permission) == key) return permission;
  return std::nullopt;
}

std::optional<PermissionRule> ruleNamed(const Json& value) {
  // Checked first because get_ref throws when the value is not a string.
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text == "ask") return PermissionRule::Ask;
  if (text == "allow") return PermissionRule::Allow;
  if (text == "deny") return PermissionRule::Deny;
  return std::nullopt;
}
}  // namespace

std::string_view PagePermissions::keyOf(PagePermission permission) {
  switch (permission) {
    case PagePermission::Notifications:
      return "notifications";
    case PagePermission::Geolocation:
      return "geolocation";
    case PagePermission::Camera:
      return "camera";
    case PagePermission::Microphone:
      return "microphone";
  }
  return "";
}

std::string_view PagePermissions::purposeOf(PagePermission permission) {
  switch (permission) {
    case PagePermission::Notifications:
      return "show notifications";
    case PagePermission::Geolocation:
      return "use your location";
    case PagePermission::Camera:
      return "use your camera";
    case PagePermission::Microphone:
      return "use your microphone";
  }
  return "";
}

PagePermissions PagePermissions::fromExtendedSettings(const Json* extended,
                                                      std::vector<std::string>* mistakes) {
  PagePermissions permissions;
  const Json* listed = nullptr;
  if (extended && extended->is_object())
    if (auto found = extended->find("permissions"); found != extended->end()) listed = &*found;
  // Absent settings are no mistake: the defaults come back without a note.
  if (!listed) return permissions;
  auto note = [mistakes](std::string text) {
    if (mistakes) mistakes->push_back(std::move(text));
  };
  if (!listed->is_object()) {
    note("AppExInfo.permissions is not an object; every permission keeps its default");
    return permissions;
  }
  // {"camera": "allow", "midi": "yes"} sets Camera to Allow and adds one note: an unknown name is
  // reported before its rule is looked at.
  for (const auto& [key, value] : listed->items()) {
    std::optional<PagePermission> permission = permissionNamed(key);
    std::optional<PermissionRule> rule = ruleNamed(value);
    if (!permission)
      note("AppExInfo.permissions." + key +
           " is not a permission the shell knows (notifications, geolocation, camera, microphone)");
    else if (!rule)
      note("AppExInfo.permissions." + key +
           " is not \"ask\", \"allow\" or \"deny\"; it keeps its default");
    else
      permissions.rules_[static_cast<int>(*permission)] = *rule;
  }
  return permissions;
}

PermissionRule PagePermissions::ruleFor(PagePermission permission) const {
  // The enum value is the index, so each permission's value must lie between 0 and kCount - 1.
  return rules_[static_cast<int>(permission)];
}

PermissionRule PagePermissions::decide(PageOrigin origin,
                                       const std::vector<PagePermission>& asked) const {
  // The empty request is refused here because all_of is true for an empty list and would answer
  // Allow below.
  if (origin != PageOrigin::Application || asked.empty()) return PermissionRule::Deny;
  auto is = [this](PermissionRule rule) {
    return [this, rule](PagePermission permission) { return ruleFor(permission) == rule; };
  };
  // Deny is tested first, so a single refused permission outweighs the others. Camera on Allow
  // with Microphone on Ask passes both tests and ends as Ask, one question for the pair.
  if (std::any_of(asked.begin(), asked.end(), is(PermissionRule::Deny)))
    return PermissionRule::Deny;
  if (std::all_of(asked.begin(), asked.end(), is(PermissionRule::Allow)))
    return PermissionRule::Allow;
  return PermissionRule::Ask;
}

}  // namespace tavrin::bridge
