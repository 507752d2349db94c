#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/status_icon.h"

namespace tavrin::platform::headless {

// A tray that keeps every icon shown on it; a test activates an icon or chooses an entry as
// the user would, through `shown`. An icon that has been destroyed is marked gone.
class HeadlessStatusIcons final : public StatusIcons {
 public:
  struct Shown {
    StatusIconOptions options;
    Activated activated;
    Chosen chosen;
    bool gone = false;
  };

  std::unique_ptr<StatusIcon> show(StatusIconOptions options, Activated activated,
                                   Chosen chosen) override {
    shown.push_back(std::make_shared<Shown>(
        Shown{std::move(options), std::move(activated), std::move(chosen)}));
    return std::make_unique<Icon>(shown.back());
  }

  std::vector<std::shared_ptr<Shown>> shown;

 private:
  class Icon final : public StatusIcon {
   public:
    explicit Icon(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
    ~Icon() override { shown_->gone = true; }

   private:
    std::shared_ptr<Shown> shown_;
  };
};

}  // namespace tavrin::platform::headless
