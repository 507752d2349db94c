/*
 * Passes the badge label between script and the platform's dock tile, keeping no copy, so a read
 * returns what the tile holds now.
 */
#include "modules/dock.h"

#include <exception>

#include "bridge/exposure_of.h"
#include "modules/plain_value.h"
#include "platform/log.h"

namespace tavrin::modules {

const bridge::BridgeClass& Dock::bridgeClass() const {
  // The lambda runs once and adds the property before the finished table becomes const. The
  // accessors' static_casts are unchecked, so this table must be used with Dock objects only.
  static const bridge::BridgeClass table = [] {
    bridge::BridgeClass table = bridge::ExposureOf<Dock>("Dock")
                                    .operation("setBadge:", &Dock::setBadge, "setBadge")
                                    .operation("badge", &Dock::badge, "badge");
    // The property reads and assigns through the same two operations.
    table.field(
        "badge",
        [](bridge::BridgeObject& self) {
          return bridge::toScriptResult(static_cast<Dock&>(self).badge());
        },
        [](bridge::BridgeObject& self, const bridge::Argument& label) {
          static_cast<Dock&>(self).setBadge(label);
        });
    return table;
  }();
  return table;
}

void Dock::setBadge(const bridge::Argument& label) {
  try {
    context_.shell.platform.dockTile().setBadgeLabel(plainText(label).value_or(""));
  } catch (const std::exception& failure) {
    log::caughtFailure("-[Dock setBadge:]", SourceLine::current(), failure.what());
  }
}

std::optional<std::string> Dock::badge() const {
  std::string label = context_.shell.platform.dockTile().badgeLabel();
  // The tile's empty label, which setBadge writes for an empty or missing text, is turned back
  // into "none" for script.
  if (label.empty()) return std::nullopt;
  return label;
}

}  // namespace tavrin::modules
