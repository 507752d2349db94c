/*
 * Turns the application's factories into a creation order sorted by rank and the root class's
 * exposure table, whose getters ask the delegate they are called on for the object.
 */
#include "bridge/bridge_object_table.h"

#include <algorithm>
#include <stdexcept>

#include "bridge/web_view_delegate.h"

namespace tavrin::bridge {

namespace {
// The cast is unchecked: it holds only while rootClass_ describes nothing but WebViewDelegate
// objects.
WebViewDelegate& root(BridgeObject& self) { return static_cast<WebViewDelegate&>(self); }
}  // namespace

BridgeObjectTable::BridgeObjectTable(std::vector<BridgeObjectFactory> factories)
    : factories_(std::move(factories)), rootClass_("WebViewDelegate") {
  for (const BridgeObjectFactory& factory : factories_) {
    if (factory.property == kRequestedWindow || !factory.make)
      throw std::logic_error("bridge object table: bad entry " + factory.property);
    // Points into factories_, so that vector must not grow or be replaced afterwards.
    creationOrder_.push_back(&factory);
    // The bridge objects change only while the bridge is installed, so every frame may keep
    // what it read at its installation.
    rootClass_.field(
        factory.property,
        [property = factory.property](BridgeObject& self) {
          return ScriptResult::object(root(self).object(property));
        },
        {}, BridgeClass::FieldChanges::OnlyAtInstallation);
  }
  // Entries A, B, C with ranks 1, 0, 1 are made as B, A, C.
  std::stable_sort(creationOrder_.begin(), creationOrder_.end(),
                   [](const BridgeObjectFactory* a, const BridgeObjectFactory* b) {
                     return a->creationRank < b->creationRank;
                   });
  rootClass_.field(kRequestedWindow, [](BridgeObject& self) {
    return ScriptResult::object(root(self).requestedWindow());
  });
}

}  // namespace tavrin::bridge
