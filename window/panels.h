#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/argument.h"
#include "bridge/bridge_object_context.h"
#include "platform/file_panel.h"
#include "platform/json.h"
#include "window/file_description.h"

namespace tavrin::window {

// The window object's open and save panels, and the panel of the running or last one with its
// format chooser's types. Each operation runs its panel modally and answers its script callback
// once the panel has closed; the chosen items' records are offered to the recent documents and
// granted to the page. Main thread.
class Panels {
 public:
  Panels(const bridge::BridgeObjectContext& context, RecentDocumentOffer offer)
      : context_(context), offer_(std::move(offer)) {}
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;

  void openFile(const bridge::Argument& argument);
  void saveFile(const bridge::Argument& argument);
  // The format chooser's entry `index` (-1 for none) was picked: the current panel then allows
  // that entry's type only.
  void comboBoxSelectionDidChange(int index);

  const std::shared_ptr<platform::FilePanel>& currentPanel() const { return panel_; }
  void setCurrentPanel(std::shared_ptr<platform::FilePanel> panel) { panel_ = std::move(panel); }
  const std::optional<std::vector<std::string>>& currentTypes() const { return types_; }
  void setCurrentTypes(std::optional<std::vector<std::string>> types) { types_ = std::move(types); }

 private:
  std::shared_ptr<platform::FilePanel> newPanel(platform::FilePanel::Kind kind);
  void addFormatChooser(platform::FilePanel& panel, const std::vector<std::string>& types,
                        std::vector<std::string> entries, std::string label);
  Json openPanelResult(const platform::FilePanel& panel, bool multiple, bool compatible);

  // The window object's context, which outlives this object.
  const bridge::BridgeObjectContext& context_;
  RecentDocumentOffer offer_;
  std::shared_ptr<platform::FilePanel> panel_;
  std::optional<std::vector<std::string>> types_;
};

}  // namespace tavrin::window
