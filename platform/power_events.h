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

// Held by the work a change to sleep starts: where the desktop lets an application delay its
// sleep, the computer waits (within the desktop's limit) until every copy has been dropped.
// Null where nothing waits. Any thread may drop the last copy.
using SleepDelay = std::shared_ptr<const void>;

// The computer going to sleep and waking up again.
class PowerEvents {
 public:
  using Handler = std::function<void(PowerChange change, SleepDelay delay)>;
  virtual ~PowerEvents() = default;

  // Main thread. `handler` is called on the main thread for every change until the returned
  // subscription is destroyed. Where the desktop cannot tell, it is never called.
  virtual std::unique_ptr<PowerSubscription> subscribe(Handler handler) = 0;
};

}  // namespace tavrin::platform
