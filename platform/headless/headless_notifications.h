#pragma once
#include <vector>

#include "platform/notifications.h"

namespace tavrin::platform::headless {

// Records every notification posted; a test answers `available` and clicks one with click().
class HeadlessNotifications final : public Notifications {
 public:
  struct Posted {
    DesktopNotification notification;
    Activated activated;
  };

  bool available() override {
    ++availabilityQuestions;
    return serverRuns;
  }
  void post(const DesktopNotification& notification, Activated activated) override {
    posted.push_back(Posted{notification, std::move(activated)});
  }

  // Test side: the user clicks the notification posted `index`-th.
  void click(size_t index) {
    if (index < posted.size() && posted[index].activated) posted[index].activated();
  }

  bool serverRuns = true;
  int availabilityQuestions = 0;
  std::vector<Posted> posted;
};

}  // namespace tavrin::platform::headless
