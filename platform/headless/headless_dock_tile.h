#pragma once
#include <string>
#include <vector>

#include "platform/dock_tile.h"

namespace tavrin::platform::headless {

// Keeps the label and every label set, in order.
class HeadlessDockTile final : public DockTile {
 public:
  void setBadgeLabel(const std::string& label) override {
    label_ = label;
    labels.push_back(label);
  }
  std::string badgeLabel() const override { return label_; }

  std::vector<std::string> labels;

 private:
  std::string label_;
};

}  // namespace tavrin::platform::headless
