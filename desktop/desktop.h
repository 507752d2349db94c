#pragma once
#include <optional>
#include <string>

#include "bridge/bridge_object.h"
#include "bridge/bridge_object_context.h"

namespace tavrin::desktop {

// The page's `desktop`: what the page reaches of the desktop beyond the other bridge objects.
// Operations take plain script values and answer by their return value. Main thread.
class Desktop final : public bridge::BridgeObject {
 public:
  explicit Desktop(bridge::BridgeObjectContext context);

  const bridge::BridgeClass& bridgeClass() const override;

  // This application's recent documents, newest first, as a JSON array of file description
  // records; each listed item is granted to this page as a panel's item is. Items that are gone,
  // or that the page could not name back, are left out. None when the list cannot be read (the
  // failure is logged).
  std::optional<std::string> recentDocuments();

 private:
  bridge::BridgeObjectContext context_;
};

}  // namespace tavrin::desktop
