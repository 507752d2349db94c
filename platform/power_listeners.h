#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "platform/power_events.h"

namespace tavrin::platform {

// The subscribers of a PowerEvents backend. Main thread. A subscription that outlives this
// list ends harmlessly.
class PowerListeners {
 public:
  PowerListeners();
  std::unique_ptr<PowerSubscription> add(PowerEvents::Handler handler);
  // Calls every handler subscribed now; a handler may end any subscription meanwhile.
  void notify(PowerChange change, const SleepDelay& delay = nullptr) const;
  size_t count() const;

 private:
  using Handlers = std::map<std::uint64_t, PowerEvents::Handler>;
  class Subscription;

  std::shared_ptr<Handlers> handlers_;
  std::uint64_t nextId_ = 1;
};

}  // namespace tavrin::platform
