/*
 * Delivers power changes by hand: handlers registered through subscribe() go into one
 * PowerListeners, and change() passes its change and delay on to that same list, whose count
 * subscriberCount() reports.
 */
#pragma once
#include "platform/power_events.h"
#include "platform/power_listeners.h"

namespace tavrin::platform::headless {

// Power changes come from the test through change().
class HeadlessPowerEvents final : public PowerEvents {
 public:
  std::unique_ptr<PowerSubscription> subscribe(Handler handler) override {
    return listeners_.add(std::move(handler));
  }

  void change(PowerChange change, const SleepDelay& delay = nullptr) const {
    listeners_.notify(change, delay);
  }
  size_t subscriberCount() const { return listeners_.count(); }

 private:
  PowerListeners listeners_;
};

}  // namespace tavrin::platform::headless
