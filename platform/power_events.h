#pragma once
#include <functional>
#include <memory>

namespace tavrin::platform {

enum class PowerChange { WillSleep, DidWake };

// Ends its subscription when it is destroyed.
class PowerSubscription {
 public:
  virtual ~PowerSubscription() = default;
};

// The computer going to sleep and waking up again.
class PowerEvents {
 public:
  using Handler = std::function<void(PowerChange change)>;
  virtual ~PowerEvents() = default;

  // Main thread. `handler` is called on the main thread for every change until the returned
  // subscription is destroyed. Where the desktop cannot tell, it is never called.
  virtual std::unique_ptr<PowerSubscription> subscribe(Handler handler) = 0;
};

}  // namespace tavrin::platform
