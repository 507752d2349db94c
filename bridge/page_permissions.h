#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/web_view.h"

namespace tavrin::bridge {

using PagePermission = platform::WebPermission;

// What the application says about a permission: ask the user, give it, or refuse it.
enum class PermissionRule { Ask, Allow, Deny };

// Whether the page that asks is one of the application's own (the pages that get the bridge).
enum class PageOrigin { Application, Other };

// The answers of AppExInfo.permissions ({"geolocation": "ask" | "allow" | "deny", ...}) and the
// decision for each request. Only the application's own pages are ever given a permission;
// every other origin is refused without a question. Notifications are allowed unless the
// application says otherwise; the devices and the position are asked for.
class PagePermissions {
 public:
  PagePermissions() = default;
  // Reads the permissions member of the extended settings; a member that is not an object, a
  // permission name the shell does not know and a rule that is not one of the three are
  // described in `mistakes` and leave their defaults.
  static PagePermissions fromExtendedSettings(const Json* extended,
                                              std::vector<std::string>* mistakes = nullptr);

  PermissionRule ruleFor(PagePermission permission) const;
  // One request may ask for several permissions at once (a camera with its microphone): it is
  // refused when any of them is refused or the page is not the application's own, given when
  // all are given, and asked for otherwise.
  PermissionRule decide(PageOrigin origin, const std::vector<PagePermission>& asked) const;

  // "notifications", "geolocation", "camera", "microphone".
  static std::string_view keyOf(PagePermission permission);
  // What the question to the user calls it: "show notifications", "use your location", ...
  static std::string_view purposeOf(PagePermission permission);

 private:
  static constexpr int kCount = 4;
  PermissionRule rules_[kCount] = {PermissionRule::Allow, PermissionRule::Ask, PermissionRule::Ask,
                                   PermissionRule::Ask};
};

}  // namespace tavrin::bridge
